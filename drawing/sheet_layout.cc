#include "drawing/sheet_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "drawing/symbols.h"
#include "drawing/work_meter.h"

namespace tqmapper::drawing {
namespace {

constexpr double kUsualWidth = 40.0;        // a block 40 units wide has ScaleFactor 1
constexpr double kLabelDrop = 20.0;         // a block's label baseline sits this far under its box
constexpr double kStreamBox = 20.0;         // a stream's own box, as DWSIM draws it
constexpr double kAscent = 0.78 * kFontSize;  // of the label font, above the baseline
constexpr double kDescent = 0.24 * kFontSize;
constexpr double kGap = 3.0;                // between a label and what it labels
constexpr double kBoltWidth = 7.0;          // the duty's lightning mark and the space after it
constexpr double kArrowLength = 7.0, kArrowHalfWidth = 3.5;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Box around(std::initializer_list<Point> points) {
  Box box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Point& p : points) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

void add_to(Box& bounds, bool& empty, const Box& box) {
  if (!(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom)))
    return;
  if (empty) bounds = box;
  bounds = {std::min(bounds.left, box.left), std::min(bounds.top, box.top), std::max(bounds.right, box.right),
            std::max(bounds.bottom, box.bottom)};
  empty = false;
}

// A triangle pointing along (dx, dy) with its tip at `tip`.
Outline arrow(Point tip, double dx, double dy, double length, double half_width) {
  const Point back{tip.x - dx * length, tip.y - dy * length};
  const Point a{back.x - dy * half_width, back.y + dx * half_width};
  const Point b{back.x + dy * half_width, back.y - dx * half_width};
  return {{tip, a, b}, around({tip, a, b})};
}

// DWSIM's stream arrow in a kStreamBox box centred on `centre`, pointing along (dx, dy).
Outline stream_arrow(Point centre, double dx, double dy) {
  const auto at = [&](double fx, double fy) {
    const double u = (fx - 0.5) * kStreamBox, v = (fy - 0.5) * kStreamBox;
    return Point{centre.x + u * dx - v * dy, centre.y + u * dy + v * dx};
  };
  Outline outline{{at(0, 0.35), at(0.75, 0.35), at(0.75, 0.25), at(1, 0.5), at(0.75, 0.75), at(0.75, 0.65), at(0, 0.65)},
                  {}};
  outline.box = around({outline.points[0], outline.points[2], outline.points[3], outline.points[4], outline.points[6]});
  return outline;
}

double length_of(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// `scale` draws the text smaller than the label font, where it fits nowhere at full size.
TextBlock text_at(double x, double baseline, std::vector<std::string> lines, bool with_bolt, double scale = 1) {
  double width = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    width = std::max(width, text_width(lines[i]) + (i == 1 && with_bolt ? kBoltWidth : 0));
  width *= scale;
  const double depth = (static_cast<double>(lines.size()) - 1) * kLineHeight * scale;
  return {x,
          baseline,
          std::move(lines),
          {x - width / 2, baseline - kAscent * scale, x + width / 2, baseline + depth + kDescent * scale},
          scale};
}

// The same text with its box's top-left corner moved to (left, top).
TextBlock moved(const TextBlock& text, double left, double top) {
  TextBlock out = text;
  const double dx = left - text.box.left, dy = top - text.box.top;
  out.x += dx;
  out.baseline += dy;
  out.box = {text.box.left + dx, text.box.top + dy, text.box.right + dx, text.box.bottom + dy};
  return out;
}
double width_of(const Box& r) { return r.right - r.left; }
double height_of(const Box& r) { return r.bottom - r.top; }

// What a label must keep clear of (lines, arrowheads, stream arrows, other
// labels: hard) and what it should (symbols: soft), by the cells of a coarse
// grid they cover, so that weighing a place looks at what is near it and not
// at everything on the sheet.
class Obstacles {
 public:
  void add_hard(const Box& box) { add(box, 1); }
  void add_block(const Box& box) { add(box, 0); }

  // 100 for each hard obstacle `box` overlaps, `block_weight` for each block.
  double cost(const Box& box, double block_weight) const {
    double cost = 0;
    ++query_;
    const auto weigh = [&](uint32_t at) {
      ++look_up_steps;
      if (seen_[at] == query_) return;
      seen_[at] = query_;
      const Entry& entry = entries_[at];
      if (entry.box.overlaps(box)) cost += (entry.hard > 0 ? 100 * entry.hard : 0) + block_weight * entry.blocks;
    };
    const std::optional<CellSpan> span = cells_of(box);
    if (!span || span->cells() > kMostCells) {
      for (uint32_t at = 0; at < entries_.size(); ++at) weigh(at);
      return cost;
    }
    for (int64_t y = span->y0; y <= span->y1; ++y)
      for (int64_t x = span->x0; x <= span->x1; ++x)
        if (const auto cell = cells_.find(key(x, y)); cell != cells_.end())
          for (uint32_t at : cell->second) weigh(at);
    for (uint32_t at : everywhere_) weigh(at);
    return cost;
  }

 private:
  static constexpr double kCell = 64;
  static constexpr int64_t kMostCells = 4096;
  // One box and how many hard obstacles and blocks lie exactly there.
  struct Entry {
    Box box;
    double hard, blocks;
  };
  struct CellSpan {
    int64_t x0, x1, y0, y1;
    int64_t cells() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  };
  static std::optional<CellSpan> cells_of(const Box& box) {
    // Far out, or not a box at all: looked at by every query, as before the
    // cells. Within kFar a cell's key cannot overflow.
    constexpr double kFar = 1e9;
    for (double v : {box.left, box.top, box.right, box.bottom})
      if (!(std::fabs(v) < kFar)) return std::nullopt;
    if (!(box.left <= box.right && box.top <= box.bottom)) return std::nullopt;
    const auto cell = [](double v) { return static_cast<int64_t>(std::floor(v / kCell)); };
    return CellSpan{cell(box.left), cell(box.right), cell(box.top), cell(box.bottom)};
  }
  static int64_t key(int64_t x, int64_t y) { return x * 4'000'000'007 + y; }
  void add(const Box& box, double hard) {
    // Copies of one obstacle (lines of a flowsheet's copies stacked on one
    // place) are one entry that weighs as much as all of them.
    const auto [known, added] =
        index_of_.try_emplace(Key{box.left, box.top, box.right, box.bottom, hard}, static_cast<uint32_t>(entries_.size()));
    if (!added) {
      (hard > 0 ? entries_[known->second].hard : entries_[known->second].blocks) += 1;
      return;
    }
    const auto at = static_cast<uint32_t>(entries_.size());
    entries_.push_back({box, hard > 0 ? 1.0 : 0.0, hard > 0 ? 0.0 : 1.0});
    seen_.push_back(0);
    const std::optional<CellSpan> span = cells_of(box);
    if (!span || span->cells() > kMostCells) {
      everywhere_.push_back(at);
      return;
    }
    for (int64_t y = span->y0; y <= span->y1; ++y)
      for (int64_t x = span->x0; x <= span->x1; ++x) cells_[key(x, y)].push_back(at);
  }

  struct Key {
    double left, top, right, bottom, hard;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      size_t hash = 0;
      for (double v : {key.left, key.top, key.right, key.bottom, key.hard}) hash = hash * 1'000'003 ^ std::hash<double>{}(v);
      return hash;
    }
  };

  std::vector<Entry> entries_;
  std::unordered_map<Key, uint32_t, KeyHash> index_of_;
  std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
  std::vector<uint32_t> everywhere_;
  mutable std::vector<uint64_t> seen_;
  mutable uint64_t query_ = 0;
};

// A block's label may touch another block rather than a line; a stream's
// label touches a block no more readily than a line.
constexpr double kBlockWeightForBlockLabels = 10, kBlockWeightForStreamLabels = 100;

// The first candidate that touches nothing, else the one that touches least.
TextBlock place(const std::vector<TextBlock>& candidates, const Obstacles& obstacles) {
  const TextBlock* best = nullptr;
  double least = std::numeric_limits<double>::infinity();
  for (const TextBlock& candidate : candidates) {
    const double cost = obstacles.cost(candidate.box, kBlockWeightForBlockLabels);
    if (cost == 0) return candidate;
    if (cost < least) least = cost, best = &candidate;
  }
  return best != nullptr ? *best : TextBlock{};
}

// Beside the symbol: under it first, as DWSIM puts names, then above, to the
// sides, and further down.
std::vector<TextBlock> block_label_places(const BlockLayout& block, const TextBlock& text, Point reader_place) {
  std::vector<TextBlock> places;
  if (finite(reader_place)) places.push_back(text_at(reader_place.x, reader_place.y, text.lines, false));
  const Box& box = block.box;
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double w = width_of(text.box), h = height_of(text.box);
  for (double drop = 0; drop <= 3 * kLineHeight; drop += kLineHeight) {
    places.push_back(moved(text, cx - w / 2, box.bottom + kGap + drop));
    if (drop == 0) {
      places.push_back(moved(text, cx - w / 2, box.top - kGap - h));
      places.push_back(moved(text, box.right + kGap, cy - h / 2));
      places.push_back(moved(text, box.left - kGap - w, cy - h / 2));
    }
    places.push_back(moved(text, box.right + kGap, box.bottom + kGap + drop));
    places.push_back(moved(text, box.left - kGap - w, box.bottom + kGap + drop));
  }
  return places;
}

// How far from its line or arrow a stream's label may be: DWSIM's place, under
// the stream's own box, is about 22 units from the line.
constexpr double kNearItsLine = 30;
// A stream's label is tried beside this many of its longest segments, however
// long its path.
constexpr size_t kLabelledSegments = 8;

// The distance between two boxes (0 where they meet).
double apart(const Box& a, const Box& b) {
  const double dx = std::max({0.0, a.left - b.right, b.left - a.right});
  const double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
  return std::hypot(dx, dy);
}

// `box` lies within kNearItsLine of the stream's line or arrow.
bool near_its_line(const StreamLayout& stream, const Box& box) {
  if (stream.icon && apart(box, stream.icon->box) <= kNearItsLine) return true;
  for (size_t i = 1; i < stream.path.size(); ++i)
    if (apart(box, around({stream.path[i - 1], stream.path[i]})) <= kNearItsLine) return true;
  return stream.path.empty() && !stream.icon;
}

// Beside the stream's line: where the reader put the label first (DWSIM's
// place, under the stream's own box) when that is near the line, then beside
// its longest segments, then around its arrow.
std::vector<TextBlock> stream_label_places(const StreamLayout& stream, const TextBlock& text, Point reader_place) {
  std::vector<TextBlock> places;
  if (finite(reader_place)) {
    TextBlock at_reader_place =
        text_at(reader_place.x, reader_place.y, text.lines, !stream.duty.empty(), text.scale);
    if (near_its_line(stream, at_reader_place.box)) places.push_back(std::move(at_reader_place));
  }
  std::vector<size_t> segments;
  for (size_t i = 1; i < stream.path.size(); ++i) segments.push_back(i);
  const auto longer = [&](size_t a, size_t b) {
    const double la = length_of(stream.path[a - 1], stream.path[a]), lb = length_of(stream.path[b - 1], stream.path[b]);
    return la != lb ? la > lb : a < b;  // of equal ones, the first
  };
  if (segments.size() > kLabelledSegments) {
    std::nth_element(segments.begin(), segments.begin() + kLabelledSegments, segments.end(), longer);
    segments.resize(kLabelledSegments);
  }
  std::sort(segments.begin(), segments.end(), longer);
  const double w = width_of(text.box), h = height_of(text.box);
  for (double gap : {kGap, kGap + 8, kGap + 20}) {
    for (size_t i : segments) {
      const Point a = stream.path[i - 1], b = stream.path[i];
      for (double t : {0.5, 0.3, 0.7, 0.15, 0.85}) {
        const Point at{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (std::fabs(b.y - a.y) <= std::fabs(b.x - a.x)) {
          places.push_back(moved(text, at.x - w / 2, at.y + gap));
          places.push_back(moved(text, at.x - w / 2, at.y - gap - h));
        } else {
          places.push_back(moved(text, at.x + gap, at.y - h / 2));
          places.push_back(moved(text, at.x - gap - w, at.y - h / 2));
        }
      }
    }
  }
  // Around the stream's arrow, where the line leaves no room.
  if (stream.icon) {
    const Box& icon = stream.icon->box;
    const double cx = (icon.left + icon.right) / 2, cy = (icon.top + icon.bottom) / 2;
    for (double gap : {kGap, kGap + 8}) {
      places.push_back(moved(text, cx - w / 2, icon.bottom + gap));
      places.push_back(moved(text, cx - w / 2, icon.top - gap - h));
      places.push_back(moved(text, icon.right + gap, cy - h / 2));
      places.push_back(moved(text, icon.left - gap - w, cy - h / 2));
    }
  }
  return places;
}

// A stream's label: the first of its places that touches nothing, at full
// size, else drawn smaller; where every place touches something, the one
// touching least (a block counting as a line), the larger first.
TextBlock place_stream_label(const StreamLayout& stream, const TextBlock& text, Point reader_place,
                             const Obstacles& obstacles) {
  std::optional<TextBlock> best;
  double least = std::numeric_limits<double>::infinity();
  for (double scale : {1.0, 0.8, 0.65}) {
    const TextBlock sized = text_at(0, 0, text.lines, !stream.duty.empty(), scale);
    for (TextBlock& candidate : stream_label_places(stream, sized, reader_place)) {
      const double cost = obstacles.cost(candidate.box, kBlockWeightForStreamLabels);
      if (cost == 0) return candidate;
      if (cost < least) least = cost, best = std::move(candidate);
    }
  }
  return best ? *best : TextBlock{};
}

// Advance widths of DejaVu Sans Bold, in ems, for the printable ASCII characters.
constexpr std::array<double, 95> kWidths{
    0.348, 0.438, 0.521, 0.838, 0.696, 1.002, 0.872, 0.306, 0.457, 0.457, 0.523, 0.838, 0.380, 0.415, 0.380, 0.365,
    0.696, 0.696, 0.696, 0.696, 0.696, 0.696, 0.696, 0.696, 0.696, 0.696, 0.400, 0.400, 0.838, 0.838, 0.838, 0.580,
    1.000, 0.774, 0.762, 0.734, 0.830, 0.683, 0.683, 0.821, 0.837, 0.372, 0.372, 0.775, 0.637, 0.995, 0.837, 0.850,
    0.733, 0.850, 0.770, 0.720, 0.682, 0.812, 0.774, 1.103, 0.771, 0.724, 0.725, 0.457, 0.365, 0.457, 0.838, 0.500,
    0.500, 0.675, 0.716, 0.593, 0.716, 0.678, 0.435, 0.716, 0.712, 0.343, 0.343, 0.665, 0.343, 1.042, 0.712, 0.687,
    0.716, 0.716, 0.493, 0.595, 0.478, 0.712, 0.652, 0.924, 0.645, 0.652, 0.582, 0.712, 0.365, 0.712, 0.838};

// Lines closer than this read as one; stretches shorter than kLeastOverlap
// are where lines meet, not where they run together.
constexpr double kTogether = 2.0, kLeastOverlap = 3.0, kOverlapMargin = 2.5;
constexpr size_t kOverlapNames = 3;

// The stretches where segments of different streams run on one another or
// closer than kTogether: by orientation and line, each band of lines closer
// than kTogether swept along once.
std::vector<Overlap> overlaps_of(const std::vector<StreamLayout>& streams) {
  struct Run {
    bool horizontal;
    double at, lo, hi;
    size_t stream;  // into the layout's streams
  };
  std::vector<Run> runs;
  for (size_t s = 0; s < streams.size(); ++s) {
    const auto& path = streams[s].path;
    for (size_t i = 1; i < path.size(); ++i) {
      const Point a = path[i - 1], b = path[i];
      if (a.y == b.y && a.x != b.x) runs.push_back({true, a.y, std::min(a.x, b.x), std::max(a.x, b.x), s});
      else if (a.x == b.x && a.y != b.y) runs.push_back({false, a.x, std::min(a.y, b.y), std::max(a.y, b.y), s});
    }
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return a.horizontal != b.horizontal ? a.horizontal < b.horizontal : a.at < b.at;
  });
  std::vector<Overlap> overlaps;
  struct Event {
    double along;
    bool starts;
    size_t run;
  };
  std::vector<Event> events;
  std::unordered_map<size_t, int> active;  // runs of each stream open at the sweep
  for (size_t first = 0; first < runs.size();) {
    size_t last = first + 1;
    while (last < runs.size() && runs[last].horizontal == runs[first].horizontal &&
           runs[last].at - runs[last - 1].at < kTogether)
      ++last;
    if (last - first >= 2) {
      events.clear();
      for (size_t r = first; r < last; ++r) {
        events.push_back({runs[r].lo, true, r});
        events.push_back({runs[r].hi, false, r});
      }
      // Ends before starts where they meet: lines that only touch end to end do not overlap.
      std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.along != b.along ? a.along < b.along : a.starts < b.starts;
      });
      active.clear();
      bool open = false;  // a stretch of several streams is open
      double since = 0;   // where it began
      std::vector<size_t> seen;  // its streams
      std::unordered_set<size_t> counted;
      const auto note = [&](size_t stream) {
        if (counted.insert(stream).second) seen.push_back(stream);
      };
      for (const Event& event : events) {
        ++look_up_steps;
        const size_t stream = runs[event.run].stream;
        if (event.starts) {
          ++active[stream];
          if (open) {
            note(stream);
          } else if (active.size() >= 2) {
            open = true;
            since = event.along;
            for (const auto& [running, runs_open] : active) note(running);
          }
          continue;
        }
        if (--active[stream] == 0) active.erase(stream);
        if (!open || active.size() >= 2) continue;
        if (event.along - since >= kLeastOverlap) {
          Overlap overlap;
          const double low = runs[first].at - kOverlapMargin, high = runs[last - 1].at + kOverlapMargin;
          overlap.box = runs[first].horizontal ? Box{since, low, event.along, high} : Box{low, since, high, event.along};
          std::sort(seen.begin(), seen.end());
          overlap.count = seen.size();
          seen.resize(std::min(seen.size(), kOverlapNames));
          overlap.streams = seen;
          overlaps.push_back(std::move(overlap));
        }
        open = false;
        seen.clear();
        counted.clear();
      }
    }
    first = last;
  }
  return overlaps;
}

}  // namespace

double text_width(const std::string& text) {
  double ems = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte of UTF-8
    ems += c >= 0x20 && c < 0x7F ? kWidths[c - 0x20] : 0.8;
  }
  return ems * kFontSize * 1.04;  // a little room for fonts wider than the one measured
}

SheetLayout lay_out(const SheetFigure& sheet) {
  SheetLayout layout;
  std::vector<Point> block_label_at;
  for (size_t b = 0; b < sheet.blocks.size(); ++b) {
    const BlockFigure& p = sheet.blocks[b];
    if (!finite(p.centre) || !std::isfinite(p.scale) || !std::isfinite(p.rotation)) continue;
    BlockLayout block;
    block.block = b;
    block.symbol = p.symbol;
    block.centre = p.centre;
    block.width = kUsualWidth * std::fabs(p.scale);
    // The DWSIM reader's label, centred 20 units under the box, gives the box's height.
    const double under = p.label.y - p.centre.y - kLabelDrop;
    const bool label_under = finite(p.label) && std::fabs(p.label.x - p.centre.x) < 0.5 && under > 0.25 &&
                             under <= 25 * std::max(block.width, 1.0);
    block.height = label_under ? 2 * under : block.width * usual_aspect(shape_of(p.symbol));
    block.rotation = p.rotation;
    block.reflected = p.reflected;
    const double radians = block.rotation * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const double hw = (c * block.width + s * block.height) / 2, hh = (s * block.width + c * block.height) / 2;
    block.box = {block.centre.x - hw, block.centre.y - hh, block.centre.x + hw, block.centre.y + hh};
    block.label = text_at(block.centre.x, block.box.bottom + kLabelDrop, {label_of(p)}, false);
    layout.blocks.push_back(block);
    block_label_at.push_back(p.label);
  }

  std::vector<Point> stream_label_at;
  for (size_t s = 0; s < sheet.streams.size(); ++s) {
    const StreamFigure& drawing = sheet.streams[s];
    StreamLayout stream;
    stream.stream = s;
    stream.energy = drawing.energy;
    const bool into_recycle = drawing.into_recycle, out_of_recycle = drawing.out_of_recycle;
    stream.recycle = into_recycle || out_of_recycle;
    for (const Point& point : drawing.path)
      if (finite(point) && (stream.path.empty() || point.x != stream.path.back().x || point.y != stream.path.back().y))
        stream.path.push_back(point);
    if (stream.path.size() >= 2) {
      const Point end = stream.path.back(), before = stream.path[stream.path.size() - 2];
      const double length = length_of(before, end);
      stream.arrowhead = arrow(end, (end.x - before.x) / length, (end.y - before.y) / length,
                               std::min(kArrowLength, 0.8 * length), kArrowHalfWidth);
      // The stream's own box, when its label is where the DWSIM reader puts it.
      const Point centre{drawing.label.x, drawing.label.y - kLabelDrop - kStreamBox / 2};
      size_t own_box = 0;  // the segment the stream's own box is on
      for (size_t i = 1; i < stream.path.size() && finite(drawing.label); ++i) {
        const Point a = stream.path[i - 1], b = stream.path[i];
        const double along = length_of(a, centre) + length_of(centre, b) - length_of(a, b);
        if (along > 0.5 || length_of(a, b) < kStreamBox) continue;
        stream.icon = stream_arrow(centre, (b.x - a.x) / length_of(a, b), (b.y - a.y) / length_of(a, b));
        own_box = i;
        break;
      }
      if (stream.recycle && stream.icon && into_recycle != out_of_recycle) {
        Run before{{stream.path.begin(), stream.path.begin() + static_cast<std::ptrdiff_t>(own_box)}, out_of_recycle};
        Run after{{centre}, into_recycle};
        before.points.push_back(centre);
        after.points.insert(after.points.end(), stream.path.begin() + static_cast<std::ptrdiff_t>(own_box),
                            stream.path.end());
        stream.runs = {before, after};
      } else {
        stream.runs = {{stream.path, stream.recycle}};
      }
      if (!stream.icon) {
        size_t longest = 1;
        for (size_t i = 2; i < stream.path.size(); ++i)
          if (length_of(stream.path[i - 1], stream.path[i]) > length_of(stream.path[longest - 1], stream.path[longest]))
            longest = i;
        const Point a = stream.path[longest - 1], b = stream.path[longest];
        const double l = length_of(a, b);
        const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
        if (l > 16 && length_of(middle, end) > 15)
          stream.direction = arrow({middle.x + (b.x - a.x) / l * 2.5, middle.y + (b.y - a.y) / l * 2.5},
                                   (b.x - a.x) / l, (b.y - a.y) / l, 5, 3.5);
      }
    }
    if (stream.energy) stream.duty = drawing.duty;
    std::vector<std::string> lines{label_of(drawing)};
    if (!stream.duty.empty()) lines.push_back(stream.duty);
    stream.label = text_at(0, 0, lines, !stream.duty.empty());
    layout.streams.push_back(stream);
    stream_label_at.push_back(drawing.label);
  }

  Obstacles obstacles;
  for (const auto& stream : layout.streams) {
    for (size_t i = 1; i < stream.path.size(); ++i)
      obstacles.add_hard(around({stream.path[i - 1], stream.path[i]}).grown(2));
    for (const auto* mark : {&stream.arrowhead, &stream.icon, &stream.direction})
      if (*mark) obstacles.add_hard((*mark)->box.grown(1));
  }
  for (const auto& block : layout.blocks) obstacles.add_block(block.box.grown(1));

  for (size_t i = 0; i < layout.blocks.size(); ++i) {
    BlockLayout& block = layout.blocks[i];
    block.label = place(block_label_places(block, block.label, block_label_at[i]), obstacles);
    obstacles.add_hard(block.label.box.grown(1));
  }
  for (size_t i = 0; i < layout.streams.size(); ++i) {
    StreamLayout& stream = layout.streams[i];
    if (stream.path.empty() && !finite(stream_label_at[i])) {
      stream.label.lines.clear();
      continue;
    }
    stream.label = place_stream_label(stream, stream.label, stream_label_at[i], obstacles);
    obstacles.add_hard(stream.label.box.grown(1));
  }

  layout.overlaps = overlaps_of(layout.streams);
  for (auto& overlap : layout.overlaps)
    for (size_t& s : overlap.streams) s = layout.streams[s].stream;

  for (const auto& block : layout.blocks) {
    add_to(layout.bounds, layout.empty, block.box);
    add_to(layout.bounds, layout.empty, block.label.box);
  }
  for (const auto& stream : layout.streams) {
    for (const Point& p : stream.path) add_to(layout.bounds, layout.empty, {p.x, p.y, p.x, p.y});
    if (stream.icon) add_to(layout.bounds, layout.empty, stream.icon->box);
    if (!stream.label.lines.empty()) add_to(layout.bounds, layout.empty, stream.label.box);
  }
  for (const auto& overlap : layout.overlaps) add_to(layout.bounds, layout.empty, overlap.box);
  return layout;
}

}  // namespace tqmapper::drawing
