// Writes seeds for the reader fuzzer from whole DWSIM files (the shared cases,
// which are not ours to commit, and our sample): each file thinned to what the
// reader reads, whole and cut into one flowsheet per unit operation with the
// streams attached to it. Every seed is read back by the reader and kept only
// when the reader takes it and it fits the fuzzer's input size.
//
// usage: tqmapper_reader_seeds MAX-BYTES OUT-DIR FILE.dwxmz|FILE.dwxml...

#include <pugixml.hpp>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dwsim/document_source.h"
#include "dwsim/read_simulation.h"
#include "fuzz/reader_input.h"

namespace tqmapper::fuzz {
namespace {

// How many leaves of a list a thinned element keeps: enough for every path
// through the reader, few enough for a seed of a few kilobytes.
constexpr size_t kLeavesKept = 4;
constexpr size_t kSectionsKept = 3;

bool is_leaf(pugi::xml_node node) {
  for (auto child : node.children())
    if (child.type() == pugi::node_element) return false;
  return true;
}

bool named_one_of(pugi::xml_node node, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (name == node.name()) return true;
  return false;
}

// Keeps the first `leaves_kept` leaves and a few sections of `node`, and all
// children named in `always`.
void thin(pugi::xml_node node, std::initializer_list<std::string_view> always, size_t leaves_kept = kLeavesKept,
          int depth = 0) {
  size_t leaves = 0, sections = 0;
  std::vector<pugi::xml_node> dropped;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element) {
      if (child.type() == pugi::node_comment) dropped.push_back(child);
      continue;
    }
    if (named_one_of(child, always)) continue;
    const bool leaf = is_leaf(child);
    if (leaf ? ++leaves > leaves_kept : ++sections > kSectionsKept) dropped.push_back(child);
    else if (!leaf && depth < 8) thin(child, {"Name", "ID"}, kLeavesKept, depth + 1);
  }
  for (auto child : dropped) node.remove_child(child);
}

void thin_document(pugi::xml_node root) {
  std::vector<pugi::xml_node> dropped;
  for (auto section : root.children())
    if (!named_one_of(section, {"GeneralInfo", "Settings", "SimulationObjects", "GraphicObjects", "Compounds"}))
      dropped.push_back(section);
  for (auto section : dropped) root.remove_child(section);
  thin(root.child("Settings"), {"SimulationName", "SimulationComments", "SimulationAuthor"});
  for (auto compound : root.child("Compounds").children("Compound")) thin(compound, {"Name", "Formula", "CAS_Number"});
  for (auto object : root.child("SimulationObjects").children("SimulationObject")) {
    // Of the eight phases, the mixture and those that tell the vapour fraction.
    // DWSIM names a phase's Properties and Compounds twice, once for their type.
    pugi::xml_node phases = object.child("Phases");
    std::vector<pugi::xml_node> dropped;
    for (auto phase : phases.children("Phase")) {
      const std::string_view id = phase.child_value("ID");
      if (id != "0" && id != "1" && id != "2" && id != "7") {
        dropped.push_back(phase);
        continue;
      }
      thin(phase, {"ID", "Name", "Properties", "Compounds"}, 0);
      for (auto properties : phase.children("Properties"))
        thin(properties, {"molarfraction", "temperature", "pressure", "molarflow", "massflow"}, 2);
      for (auto compounds : phase.children("Compounds")) {
        thin(compounds, {});
        for (auto compound : compounds.children("Compound")) thin(compound, {"Name", "MoleFraction", "MolarFlow"}, 0);
      }
    }
    for (auto phase : dropped) phases.remove_child(phase);
    thin(object, {"Name", "Type", "Calculated", "ErrorMessage", "Phases", "EnergyFlow"});
  }
  for (auto graphic : root.child("GraphicObjects").children("GraphicObject"))
    thin(graphic, {"Name", "Tag", "Type", "ObjectType", "X", "Y", "Width", "Height", "Rotation", "FlippedH", "FlippedV",
                   "FontSize", "DrawLabel", "InputConnectors", "OutputConnectors", "EnergyConnector"});
}

// The names of the objects attached to a graphic's connectors.
std::set<std::string> attached_to(pugi::xml_node graphic) {
  std::set<std::string> names;
  for (const char* list : {"InputConnectors", "OutputConnectors", "EnergyConnector"})
    for (auto connector : graphic.child(list).children("Connector"))
      for (const char* end : {"AttachedFromObjID", "AttachedToObjID"})
        if (auto id = connector.attribute(end)) names.insert(id.value());
  return names;
}

// Keeps the objects named in `kept` and their graphics; connectors to any
// other object are detached.
void keep_only(pugi::xml_node root, const std::set<std::string>& kept) {
  for (const char* list : {"SimulationObjects", "GraphicObjects"}) {
    pugi::xml_node section = root.child(list);
    std::vector<pugi::xml_node> dropped;
    for (auto item : section.children())
      if (item.type() == pugi::node_element && kept.count(item.child_value("Name")) == 0) dropped.push_back(item);
    for (auto item : dropped) section.remove_child(item);
  }
  for (auto graphic : root.child("GraphicObjects").children("GraphicObject"))
    for (const char* list : {"InputConnectors", "OutputConnectors", "EnergyConnector"})
      for (auto connector : graphic.child(list).children("Connector")) {
        const char* other = connector.attribute("AttachedFromObjID") ? "AttachedFromObjID" : "AttachedToObjID";
        if (!connector.attribute(other) || kept.count(connector.attribute(other).value()) != 0) continue;
        while (connector.first_attribute()) connector.remove_attribute(connector.first_attribute());
        connector.append_attribute("IsAttached") = "false";
      }
}

std::string text_of(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

class SeedWriter {
 public:
  SeedWriter(size_t max_bytes, std::filesystem::path folder) : max_bytes_(max_bytes), folder_(std::move(folder)) {}

  // Writes `xml` as a seed named `name` when the reader takes it and it
  // fits; true when written.
  bool write(const std::string& name, const std::string& xml) {
    try {
      dwsim::read_simulation_xml(xml, name);
    } catch (const dwsim::FormatError& error) {
      std::printf("  %s: left out, the reader refuses it: %s\n", name.c_str(), error.what());
      return false;
    }
    if (xml.size() + 1 > max_bytes_) {
      std::printf("  %s: left out, %zu bytes\n", name.c_str(), xml.size());
      return false;
    }
    // Each seed reaches the reader another way and writes other units.
    static constexpr Container kContainers[] = {Container::plain, Container::deflated_zip, Container::stored_zip};
    static constexpr report::UnitSet kUnits[] = {report::UnitSet::si, report::UnitSet::engineering, report::UnitSet::us};
    save(name, reader_mode(kContainers[count_ % 3], kUnits[(count_ / 3) % 3], count_ % 2 == 1, count_ % 8), xml);
    return true;
  }

  // The same document as the bytes of a zip archive, which the fuzzer's
  // mutations then reach inside.
  void write_archive(const std::string& name, const std::string& xml) {
    const std::filesystem::path path = folder_ / (name + ".partial");
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr ||
        zip_file_add(archive, "document.xml", zip_source_buffer(archive, xml.data(), xml.size(), 0), 0) < 0 ||
        zip_close(archive) != 0) {
      std::fprintf(stderr, "tqmapper_reader_seeds: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    if (bytes.size() + 1 <= max_bytes_) save(name, reader_mode(Container::raw_archive, report::UnitSet::si, false, 4), bytes);
  }

  size_t count() const { return count_; }

 private:
  void save(const std::string& name, uint8_t mode, const std::string& document) {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(mode));
    out << document;
    if (!out.flush()) {
      std::fprintf(stderr, "tqmapper_reader_seeds: cannot write %s\n", (folder_ / name).c_str());
      std::exit(1);
    }
    ++count_;
  }

  size_t max_bytes_;
  std::filesystem::path folder_;
  size_t count_ = 0;
};

void seeds_of(const std::string& path, SeedWriter& seeds) {
  const std::string stem = std::filesystem::path(path).stem().string();
  std::printf("%s\n", path.c_str());
  pugi::xml_document document;
  const std::string xml(dwsim::load_document_text(path).xml.view());
  if (!document.load_buffer(xml.data(), xml.size())) {
    std::printf("  not XML\n");
    return;
  }
  thin_document(document.document_element());
  const std::string whole = text_of(document);
  if (seeds.write(stem + ".xml", whole)) seeds.write_archive(stem + ".zip", whole);
  for (auto object : document.document_element().child("SimulationObjects").children("SimulationObject")) {
    const std::string type = object.child_value("Type");
    if (type.ends_with("Stream")) continue;
    const std::string name = object.child_value("Name");
    std::set<std::string> kept{name};
    for (auto graphic : document.document_element().child("GraphicObjects").children("GraphicObject"))
      if (name == graphic.child_value("Name")) kept.merge(attached_to(graphic));
    pugi::xml_document part;
    part.reset(document);
    keep_only(part.document_element(), kept);
    std::string file_name = stem + "-" + name + ".xml";
    for (char& c : file_name)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) c = '_';
    seeds.write(file_name, text_of(part));
  }
}

}  // namespace
}  // namespace tqmapper::fuzz

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tqmapper_reader_seeds MAX-BYTES OUT-DIR FILE.dwxmz|FILE.dwxml...\n");
    return 2;
  }
  const size_t max_bytes = std::strtoul(argv[1], nullptr, 10);
  std::filesystem::create_directories(argv[2]);
  tqmapper::fuzz::SeedWriter seeds(max_bytes, argv[2]);
  for (int i = 3; i < argc; ++i) {
    try {
      tqmapper::fuzz::seeds_of(argv[i], seeds);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tqmapper_reader_seeds: %s\n", error.what());
      return 1;
    }
  }
  std::printf("%zu seeds in %s\n", seeds.count(), argv[2]);
  return seeds.count() > 0 ? 0 : 1;
}
