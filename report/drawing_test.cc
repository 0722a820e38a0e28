// The drawing checked as a drafter would check it, on the shared cases and on
// flowsheets written here (blocks in a row, in a column, turned and mirrored,
// a recycle run back past several blocks): no line runs through a block but
// at its own two ends, every line meets its connectors square, no label sits
// on a line, an arrowhead or another label, a stream's label stays by its own
// line, lines of different streams are parted or marked, and every block and
// stream of the file is drawn; the last three also on DWSIM's own samples.
// The file is read through the reader as any consumer does; the connectors'
// facings come from the DWSIM model read alongside.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/sheet_layout.h"
#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"
#include "report/drawn_run.h"
#include "report/reader_kinds.h"
#include "report/walk.h"

namespace tqmapper::report {
namespace {

using drawing::BlockLayout;
using drawing::Box;
using drawing::Point;
using drawing::SheetLayout;
using dwsim::ConnectorList;
using dwsim::Heading;

// A DWSIM flowsheet written out as the saved-file XML the reader reads.
class Flowsheet {
 public:
  // A block of DWSIM ObjectType `type` (class `unit`) with `inputs` and
  // `outputs` connectors, as DWSIM gives that type.
  std::string block(const std::string& tag, const std::string& type, const std::string& unit, double x, double y,
                    double w, double h, int inputs, int outputs, double rotation = 0, bool flip_h = false,
                    bool flip_v = false) {
    objects_.push_back({"UO-" + tag, tag, type, unit, x, y, w, h, rotation, flip_h, flip_v, false, false,
                        std::vector<std::string>(static_cast<size_t>(inputs)),
                        std::vector<std::string>(static_cast<size_t>(outputs)), ""});
    return objects_.back().name;
  }
  std::string stream(const std::string& tag, double x, double y, bool energy = false, double rotation = 0) {
    objects_.push_back({(energy ? "EN-" : "MAT-") + tag, tag, energy ? "EnergyStream" : "MaterialStream", "", x, y, 20,
                        20, rotation, false, false, true, energy, {""}, {""}, ""});
    return objects_.back().name;
  }
  // Outlet `out` of `from` (-1: its energy connector) feeds inlet `in` of `to` (-1: its energy connector).
  void connect(const std::string& from, int out, const std::string& to, int in) {
    const std::string energy = out < 0 || in < 0 || object(from).energy || object(to).energy ? "ConEn" : "";
    std::string& outbound = out < 0 ? object(from).energy_connector : object(from).outputs.at(static_cast<size_t>(out));
    outbound = "IsAttached=\"true\" ConnType=\"" + (energy.empty() ? std::string("ConOut") : energy) +
               "\" AttachedToObjID=\"" + to + "\" AttachedToConnIndex=\"" + std::to_string(in) + "\"";
    std::string& inbound = in < 0 ? object(to).energy_connector : object(to).inputs.at(static_cast<size_t>(in));
    inbound = "IsAttached=\"true\" ConnType=\"" + (energy.empty() ? std::string("ConIn") : energy) +
              "\" AttachedFromObjID=\"" + from + "\" AttachedFromConnIndex=\"" + std::to_string(out) + "\"";
  }
  // A stream `tag` in its box at (x, y) from outlet `out` of `from` to inlet `in` of `to`.
  void link(const std::string& from, int out, const std::string& to, int in, const std::string& tag, double x, double y,
            bool energy = false, double rotation = 0) {
    const std::string s = stream(tag, x, y, energy, rotation);
    connect(from, out, s, 0);
    connect(s, 0, to, in);
  }

  std::string xml() const {
    std::ostringstream out;
    out << "<DWSIM_Simulation_Data><GeneralInfo><SavedOn>2025-01-01T00:00:00</SavedOn></GeneralInfo>"
           "<Settings><SimulationName>generated</SimulationName></Settings><SimulationObjects>";
    for (const Object& o : objects_) {
      out << "<SimulationObject><Name>" << o.name << "</Name><Calculated>true</Calculated>";
      if (o.energy) out << "<Type>DWSIM.UnitOperations.Streams.EnergyStream</Type><EnergyFlow>1234.5</EnergyFlow>";
      else if (o.stream)
        out << "<Type>DWSIM.Thermodynamics.Streams.MaterialStream</Type><Phases><Phase><ID>0</ID><Name>Mixture</Name>"
               "<Properties><temperature>300</temperature></Properties></Phase></Phases>";
      else out << "<Type>DWSIM.UnitOperations.UnitOperations." << o.unit << "</Type>";
      out << "</SimulationObject>";
    }
    out << "</SimulationObjects><GraphicObjects>";
    for (const Object& o : objects_) {
      out << "<GraphicObject><Type>Shapes.Graphic</Type><ObjectType>" << o.type << "</ObjectType><Name>" << o.name
          << "</Name><Tag>" << o.tag << "</Tag><X>" << o.x << "</X><Y>" << o.y << "</Y><Width>" << o.w
          << "</Width><Height>" << o.h << "</Height><Rotation>" << o.rotation << "</Rotation><FlippedH>"
          << (o.flip_h ? "true" : "false") << "</FlippedH><FlippedV>" << (o.flip_v ? "true" : "false")
          << "</FlippedV><InputConnectors>";
      for (const auto& c : o.inputs) out << "<Connector " << (c.empty() ? "IsAttached=\"false\"" : c) << "/>";
      out << "</InputConnectors><OutputConnectors>";
      for (const auto& c : o.outputs) out << "<Connector " << (c.empty() ? "IsAttached=\"false\"" : c) << "/>";
      out << "</OutputConnectors><EnergyConnector><Connector "
          << (o.energy_connector.empty() ? "IsAttached=\"false\"" : o.energy_connector)
          << "/></EnergyConnector></GraphicObject>";
    }
    out << "</GraphicObjects><Compounds/></DWSIM_Simulation_Data>";
    return out.str();
  }

 private:
  struct Object {
    std::string name, tag, type, unit;
    double x, y, w, h, rotation;
    bool flip_h, flip_v, stream, energy;
    std::vector<std::string> inputs, outputs;
    std::string energy_connector;
  };
  Object& object(const std::string& name) {
    for (Object& o : objects_)
      if (o.name == name) return o;
    throw std::runtime_error("no object " + name);
  }
  std::vector<Object> objects_;
};

// Feed, heater with its duty, cooler giving its duty, pump with its power,
// valve and a conversion reactor with two products, left to right.
std::string blocks_in_a_row() {
  Flowsheet f;
  const auto h = f.block("H-1", "Heater", "Heater", 100, 100, 40, 40, 2, 1);
  const auto c = f.block("CL-1", "Cooler", "Cooler", 220, 100, 40, 40, 2, 1);
  const auto p = f.block("P-1", "Pump", "Pump", 340, 100, 40, 40, 2, 1);
  const auto v = f.block("V-1", "Valve", "Valve", 460, 104, 20, 20, 1, 1);
  const auto r = f.block("R-1", "RCT_Conversion", "Reactor_Conversion", 560, 90, 50, 50, 2, 2);
  const auto feed = f.stream("feed", 30, 110);
  f.connect(feed, 0, h, 0);
  f.link(h, 0, c, 0, "hot", 165, 110);
  f.link(c, 0, p, 0, "cooled", 285, 110);
  f.link(p, 0, v, 0, "pumped", 400, 94);
  f.link(v, 0, r, 0, "let down", 500, 104);
  f.connect(r, 0, f.stream("gas", 650, 88), 0);
  f.connect(r, 1, f.stream("liquid", 650, 122), 0);
  f.connect(f.stream("Q-1", 60, 180, true), 0, h, 1);
  f.connect(c, -1, f.stream("Q-2", 260, 180, true), 0);
  f.connect(f.stream("W-1", 300, 180, true), 0, p, 1);
  f.connect(f.stream("Q-3", 480, 200, true), 0, r, 1);
  return f.xml();
}

// Heaters and a valve turned a quarter round, one below the other, into a
// column from the side.
std::string blocks_in_a_column() {
  Flowsheet f;
  const auto a = f.block("H-1", "Heater", "Heater", 100, 60, 40, 40, 2, 1, 90);
  const auto b = f.block("H-2", "Heater", "Heater", 100, 180, 40, 40, 2, 1, 90);
  const auto v = f.block("V-1", "Valve", "Valve", 110, 300, 20, 20, 1, 1, 90);
  const auto t = f.block("T-1", "DistillationColumn", "DistillationColumn", 260, 300, 144, 180, 11, 11);
  const auto top = f.stream("top", 110, 0, false, 90);
  f.connect(top, 0, a, 0);
  f.link(a, 0, b, 0, "warm", 110, 130, false, 90);
  f.link(b, 0, v, 0, "hot", 110, 250, false, 90);
  f.link(v, 0, t, 0, "feed", 160, 380);
  f.connect(t, 0, f.stream("distillate", 460, 344), 0);
  f.connect(t, 1, f.stream("bottoms", 460, 466), 0);
  f.connect(t, 10, f.stream("condenser", 460, 320, true), 0);
  f.connect(f.stream("reboiler", 330, 520, true), 0, t, 10);
  f.connect(f.stream("Q-1", 30, 70, true), 0, a, 1);
  return f.xml();
}

// Turned by half, mirrored left to right and upside down, and a mixer and
// splitter on their sides, joined in a zigzag.
std::string turned_and_mirrored_blocks() {
  Flowsheet f;
  const auto h = f.block("H-1", "Heater", "Heater", 300, 100, 40, 40, 2, 1, 180);
  const auto c = f.block("CL-1", "Cooler", "Cooler", 100, 200, 40, 40, 2, 1, 0, true);
  const auto p = f.block("P-1", "Pump", "Pump", 300, 300, 40, 40, 2, 1, 0, false, true);
  const auto r = f.block("R-1", "RCT_Equilibrium", "Reactor_Equilibrium", 480, 280, 50, 50, 2, 2, 0, true);
  const auto m = f.block("M-1", "NodeIn", "Mixer", 500, 100, 20, 20, 6, 1, 270);
  const auto s = f.block("S-1", "NodeOut", "Splitter", 650, 200, 20, 20, 1, 3, 90);
  f.connect(f.stream("feed", 420, 110), 0, h, 0);
  f.link(h, 0, c, 0, "back", 200, 110);
  f.link(c, 0, p, 0, "down", 200, 250);
  f.link(p, 0, r, 0, "on", 400, 330);
  f.link(r, 0, m, 0, "up", 440, 220);
  f.link(m, 0, s, 0, "across", 580, 60);
  f.connect(s, 0, f.stream("out 1", 740, 240), 0);
  f.connect(s, 1, f.stream("out 2", 700, 280), 0);
  f.connect(s, 2, f.stream("out 3", 600, 280), 0);
  f.connect(r, 1, f.stream("bottom", 420, 400), 0);
  f.connect(f.stream("Q", 340, 200, true), 0, c, 1);
  return f.xml();
}

// A loop: the cold gas from the chiller at the end runs back past four blocks
// into the first exchanger's top inlet, and a recycle block closes a second
// loop back to the mixer.
std::string recycle_back_past_blocks() {
  Flowsheet f;
  const auto x = f.block("HX-1", "HeatExchanger", "HeatExchanger", 100, 100, 40, 40, 2, 2);
  const auto m = f.block("M-1", "NodeIn", "Mixer", 200, 110, 20, 20, 6, 1);
  const auto k = f.block("C-1", "Compressor", "Compressor", 300, 105, 30, 30, 2, 1);
  const auto pfr = f.block("PFR-1", "RCT_PFR", "Reactor_PFR", 420, 110, 70, 20, 2, 1);
  const auto v = f.block("V-1", "Vessel", "Vessel", 560, 95, 50, 50, 7, 5);
  const auto ch = f.block("CH-1", "Cooler", "Cooler", 680, 60, 40, 40, 2, 1);
  const auto rec = f.block("REC-1", "OT_Recycle", "Recycle", 760, 180, 20, 20, 1, 1);
  f.connect(f.stream("feed", 30, 110), 0, x, 0);
  f.link(x, 0, m, 0, "warm feed", 160, 110);
  f.link(m, 0, k, 0, "mixed", 240, 110);
  f.link(k, 0, pfr, 0, "compressed", 360, 110);
  f.link(pfr, 0, v, 0, "reacted", 510, 110);
  f.link(v, 0, ch, 0, "overhead", 620, 60);
  f.link(ch, 0, x, 1, "cold gas", 740, 70);
  f.link(v, 1, rec, 0, "liquid", 640, 180);
  f.link(rec, 0, m, 1, "recycled", 800, 180);
  f.connect(x, 1, f.stream("spent gas", 110, 180), 0);
  f.connect(f.stream("W", 250, 200, true), 0, k, 1);
  return f.xml();
}

Heading direction(Point a, Point b) {
  if (std::fabs(b.y - a.y) < 1e-3) return b.x > a.x ? Heading::right : Heading::left;
  return b.y > a.y ? Heading::down : Heading::up;
}

// The inside of `box` (a hair in) meets the segment a-b.
bool crosses(const Box& box, Point a, Point b) {
  const Box inside = box.grown(-0.5);
  const Box segment{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return segment.left < inside.right && inside.left < segment.right && segment.top < inside.bottom &&
         inside.top < segment.bottom && inside.left < inside.right && inside.top < inside.bottom;
}

// The distance between two boxes (0 where they touch or overlap).
double apart(const Box& a, const Box& b) {
  const double dx = std::max({0.0, a.left - b.right, b.left - a.right});
  const double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
  return std::hypot(dx, dy);
}

Box segment_box(Point a, Point b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}; }

// A stream's label is next to its own line or arrow (within 30 units), and on no block.
void expect_labels_by_their_streams(const std::string& what, const drawing::SheetFigure& sheet,
                                    const SheetLayout& layout) {
  for (const auto& stream : layout.streams) {
    if (stream.label.lines.empty()) continue;
    const std::string& tag = sheet.streams[stream.stream].id;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < stream.path.size(); ++i)
      nearest = std::min(nearest, apart(stream.label.box, segment_box(stream.path[i - 1], stream.path[i])));
    if (stream.icon) nearest = std::min(nearest, apart(stream.label.box, stream.icon->box));
    EXPECT_LE(nearest, 30) << what << ": the label of " << tag << " is " << nearest << " units from its line";
    for (const auto& block : layout.blocks)
      EXPECT_FALSE(stream.label.box.overlaps(block.box))
          << what << ": the label of " << tag << " is on " << sheet.blocks[block.block].id;
  }
}

// Lines of two streams are parted at least 2 units, or where they run closer
// over 3 units or more the drawing marks the stretch: checked pair by pair of
// segments, apart from how the layout finds them.
void expect_close_runs_marked(const std::string& what, const drawing::SheetFigure& sheet, const SheetLayout& layout) {
  struct Segment {
    Point a, b;
    size_t stream;
  };
  std::vector<Segment> segments;
  for (const auto& stream : layout.streams)
    for (size_t i = 1; i < stream.path.size(); ++i) segments.push_back({stream.path[i - 1], stream.path[i], stream.stream});
  for (size_t p = 0; p < segments.size(); ++p)
    for (size_t q = p + 1; q < segments.size(); ++q) {
      const Segment &s = segments[p], &t = segments[q];
      if (s.stream == t.stream) continue;
      const bool horizontal = s.a.y == s.b.y && t.a.y == t.b.y && s.a.x != s.b.x && t.a.x != t.b.x;
      const bool vertical = s.a.x == s.b.x && t.a.x == t.b.x && s.a.y != s.b.y && t.a.y != t.b.y;
      if (!horizontal && !vertical) continue;
      const double gap = horizontal ? std::fabs(s.a.y - t.a.y) : std::fabs(s.a.x - t.a.x);
      const Box shared{std::max(segment_box(s.a, s.b).left, segment_box(t.a, t.b).left),
                       std::max(segment_box(s.a, s.b).top, segment_box(t.a, t.b).top),
                       std::min(segment_box(s.a, s.b).right, segment_box(t.a, t.b).right),
                       std::min(segment_box(s.a, s.b).bottom, segment_box(t.a, t.b).bottom)};
      const double length = horizontal ? shared.right - shared.left : shared.bottom - shared.top;
      if (gap >= 2 || length < 3) continue;
      const Point middle = horizontal ? Point{(shared.left + shared.right) / 2, (s.a.y + t.a.y) / 2}
                                      : Point{(s.a.x + t.a.x) / 2, (shared.top + shared.bottom) / 2};
      bool marked = false;
      for (const auto& overlap : layout.overlaps)
        marked = marked || (overlap.box.left <= middle.x && middle.x <= overlap.box.right &&
                            overlap.box.top <= middle.y && middle.y <= overlap.box.bottom);
      EXPECT_TRUE(marked) << what << ": " << sheet.streams[s.stream].id << " and " << sheet.streams[t.stream].id
                          << " run " << gap << " apart for " << length << " units at " << middle.x << ", "
                          << middle.y << ", unmarked";
    }
}

void expect_drafted(const std::string& what, const std::string& path) {
  const dwsim::Simulation model = dwsim::read_simulation(path);
  const ReaderKind* kind = reader_kind_for_file(path);
  ASSERT_NE(kind, nullptr);
  auto reader = kind->make();
  const WalkedRun run = walk_run(*reader, path);
  ASSERT_EQ(run.sheets.size(), 1u) << what;
  const drawing::Picture picture = picture_of(run);
  const drawing::SheetFigure& sheet = picture.sheets[0];
  const SheetLayout layout = drawing::lay_out(sheet);

  // Every block and stream is drawn.
  EXPECT_EQ(layout.blocks.size(), model.unit_operations.size()) << what;
  ASSERT_EQ(layout.streams.size(), model.streams.size()) << what;
  std::map<std::string, const BlockLayout*> block_by_tag;
  for (const auto& block : layout.blocks) block_by_tag[sheet.blocks[block.block].id] = &block;
  for (const auto& stream : layout.streams) EXPECT_GE(stream.path.size(), 2u) << what << " " << sheet.streams[stream.stream].id;

  for (const auto& stream : layout.streams) {
    const std::string& tag = sheet.streams[stream.stream].id;
    const dwsim::Stream* modelled = nullptr;
    for (const auto& s : model.streams)
      if (s.tag == tag) modelled = &s;
    ASSERT_NE(modelled, nullptr) << tag;
    const dwsim::Drawing* own = model.find_drawing(modelled->id);
    // The connectors at the line's two ends, where a block is attached.
    const dwsim::Connector* source = nullptr;
    const dwsim::Connector* target = nullptr;
    std::string source_tag, target_tag;
    for (const auto& connector : own->connectors) {
      if (!connector.attached || connector.list == ConnectorList::energy) continue;
      const dwsim::Drawing* other = model.find_drawing(connector.attached_id);
      const ConnectorList far_list = connector.attached_index < 0       ? ConnectorList::energy
                                     : connector.list == ConnectorList::input ? ConnectorList::output
                                                                              : ConnectorList::input;
      for (const auto& far : other->connectors) {
        if (far.list != far_list || (far_list != ConnectorList::energy && far.index != connector.attached_index)) continue;
        (connector.list == ConnectorList::input ? source : target) = &far;
        (connector.list == ConnectorList::input ? source_tag : target_tag) = other->tag;
      }
    }
    const auto& path = stream.path;
    if (path.size() < 2) continue;
    if (source != nullptr) {
      EXPECT_EQ(direction(path[0], path[1]), source->facing) << what << " " << tag << " leaves " << source_tag;
    }
    if (target != nullptr) {
      EXPECT_EQ(direction(path[path.size() - 2], path.back()), opposite(target->facing))
          << what << " " << tag << " enters " << target_tag;
    }
    // Only the first segment may run inside the block it leaves, only the last inside the one it enters;
    // a stream whose own box the file puts against a block cannot keep out of that block.
    const Box own_box{own->position.x, own->position.y, own->position.x + own->width, own->position.y + own->height};
    for (size_t i = 1; i < path.size(); ++i)
      for (const auto& [block_tag, block] : block_by_tag) {
        if (!crosses(block->box, path[i - 1], path[i])) continue;
        const bool own_end = (i == 1 && block_tag == source_tag) || (i + 1 == path.size() && block_tag == target_tag);
        const bool put_against = own_box.overlaps(block->box.grown(0.5));
        EXPECT_TRUE(own_end || put_against) << what << ": " << tag << " segment " << i << " runs through " << block_tag;
      }
  }

  // Labels clear of every line, arrowhead and other label.
  struct Named {
    std::string what;
    Box box;
  };
  std::vector<Named> labels, marks, lines;
  for (const auto& block : layout.blocks) labels.push_back({sheet.blocks[block.block].id, block.label.box});
  for (const auto& stream : layout.streams) {
    const std::string& tag = sheet.streams[stream.stream].id;
    if (!stream.label.lines.empty()) labels.push_back({tag, stream.label.box});
    for (const auto* mark : {&stream.arrowhead, &stream.icon, &stream.direction})
      if (*mark) marks.push_back({"the arrow of " + tag, (*mark)->box});
    for (size_t i = 1; i < stream.path.size(); ++i) {
      // The line's own width.
      lines.push_back({"the line of " + tag, segment_box(stream.path[i - 1], stream.path[i]).grown(0.6)});
    }
  }
  expect_labels_by_their_streams(what, sheet, layout);
  expect_close_runs_marked(what, sheet, layout);
  for (size_t i = 0; i < labels.size(); ++i) {
    for (const auto* others : {&lines, &marks})
      for (const auto& other : *others)
        EXPECT_FALSE(labels[i].box.overlaps(other.box)) << what << ": label " << labels[i].what << " on " << other.what;
    for (size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(labels[i].box.overlaps(labels[j].box)) << what << ": labels " << labels[i].what << " and "
                                                          << labels[j].what;
  }
}

TEST(Drawing, SharedCasesAreDraftedCleanly) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const auto& name : dwsim_test::case_names()) expect_drafted(name, dwsim_test::case_path(name));
  expect_drafted("sample", dwsim_test::sample_path());
}

// DWSIM's own samples, drawn by nobody here: every stream's label stays by its
// own line and off the blocks, and lines of different streams are parted or
// their stretch marked (a file the reader turns away is another test's).
TEST(Drawing, DwsimSamplesKeepLabelsByTheirStreamsAndMarkWhatRunsTogether) {
  if (!std::filesystem::is_directory(DWSIM_SAMPLES_DIR)) GTEST_SKIP() << "no DWSIM samples at " << DWSIM_SAMPLES_DIR;
  size_t drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DWSIM_SAMPLES_DIR)) {
    const std::string path = entry.path().string();
    const ReaderKind* kind = reader_kind_for_file(path);
    if (kind == nullptr || entry.path().extension() == ".dwrsd") continue;
    if (dwsim::try_read_simulation(path).error) continue;
    auto reader = kind->make();
    const WalkedRun run = walk_run(*reader, path);
    for (const auto& sheet : picture_of(run).sheets) {
      const SheetLayout layout = drawing::lay_out(sheet);
      expect_labels_by_their_streams(path, sheet, layout);
      expect_close_runs_marked(path, sheet, layout);
      ++drawn;
    }
  }
  EXPECT_GE(drawn, 40u);
}

TEST(Drawing, GeneratedLayoutsAreDraftedCleanly) {
  const struct {
    const char* name;
    std::string xml;
  } scenes[] = {
      {"row", blocks_in_a_row()},
      {"column", blocks_in_a_column()},
      {"turned", turned_and_mirrored_blocks()},
      {"recycle", recycle_back_past_blocks()},
  };
  for (const auto& scene : scenes)
    expect_drafted(scene.name, dwsim_test::write_scratch_file(std::string(scene.name) + ".dwxml", scene.xml));
}

// As DWSIM draws them, only the lines into and out of the recycle block are dotted.
TEST(Drawing, DotsTheLinesOfARecycle) {
  const std::string path = dwsim_test::write_scratch_file("recycle.dwxml", recycle_back_past_blocks());
  auto reader = reader_kind_for_file(path)->make();
  const WalkedRun run = walk_run(*reader, path);
  const drawing::Picture picture = picture_of(run);
  const drawing::SheetFigure& sheet = picture.sheets[0];
  const SheetLayout layout = drawing::lay_out(sheet);
  std::map<std::string, std::vector<bool>> dotted;
  for (const auto& stream : layout.streams)
    for (const auto& part : stream.runs) dotted[sheet.streams[stream.stream].id].push_back(part.dotted);
  EXPECT_EQ(dotted["liquid"], (std::vector<bool>{false, true}));    // into the recycle block
  EXPECT_EQ(dotted["recycled"], (std::vector<bool>{true, false}));  // out of it
  EXPECT_EQ(dotted["cold gas"], (std::vector<bool>{false}));
  // The runs joined are the path, with at most the split point added.
  for (const auto& stream : layout.streams) {
    std::vector<Point> joined;
    for (const auto& part : stream.runs)
      for (const Point& p : part.points)
        if (joined.empty() || p.x != joined.back().x || p.y != joined.back().y) joined.push_back(p);
    size_t matched = 0;
    for (const Point& p : joined)
      if (matched < stream.path.size() && p.x == stream.path[matched].x && p.y == stream.path[matched].y) ++matched;
    EXPECT_EQ(matched, stream.path.size()) << sheet.streams[stream.stream].id;
    EXPECT_LE(joined.size(), stream.path.size() + 1) << sheet.streams[stream.stream].id;
  }
}

TEST(Drawing, DutiesReadAsDwsimShowsThem) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {{2562.1234, "2,562.12"}, {-717.98, "-717.98"}, {203.333, "203.33"},   {1234567.891, "1,234,567.89"},
               {999.999, "1,000.00"},   {-0.001, "0.00"},     {0, "0.00"}};
  for (const auto& c : cases) EXPECT_EQ(grouped_number(c.value), c.shown) << c.value;
}

}  // namespace
}  // namespace tqmapper::report
