/*
 * Parses one case into a single pugixml tree and writes it many times over by changing that tree
 * in place and printing its object sections again for each copy. Handles to the values that must
 * differ are gathered first, each beside its original, so a copy is always computed from the case
 * and not from the copy before it. The handles point into the tree, so the document has to outlive
 * them. Both public functions share one writer and differ in whether their number means streams or
 * copies.
 */
#include "bench/repeated_case.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tqmapper::bench {
namespace {

// Matches the end of the type name, so the namespace in front does not matter; the leading dot
// keeps out a longer class name that merely ends in the same word.
bool is_stream_type(std::string_view type) {
  for (std::string_view suffix : {".MaterialStream", ".EnergyStream"})
    if (type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix) return true;
  return false;
}

// Every place in the objects that names an object, and what it named.
struct Naming {
  // The string is a copy of the original, since setting the text overwrites what the tree held.
  std::vector<std::pair<pugi::xml_text, std::string>> texts;
  std::vector<std::pair<pugi::xml_attribute, std::string>> attributes;
};

// Only a whole value equal to a name counts; a name inside a longer text is left alone.
void find_names(pugi::xml_node object, const std::unordered_map<std::string, size_t>& ids, Naming& naming) {
  for (pugi::xml_node node = object; node;) {
    if (node.type() == pugi::node_element) {
      if (ids.count(node.child_value()) != 0) naming.texts.emplace_back(node.text(), node.child_value());
      for (pugi::xml_attribute attribute : node.attributes())
        if (ids.count(attribute.value()) != 0) naming.attributes.emplace_back(attribute, attribute.value());
    }
    // Depth first, without recursion, within `object`.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != object && !node.next_sibling()) node = node.parent();
    // Climbing back to the object ends the walk; going on would enter its siblings, which the
    // caller visits itself.
    if (node == object) break;
    node = node.next_sibling();
  }
}

struct Placement {
  pugi::xml_text x, y;
  double x0 = 0, y0 = 0;
};

// `count` copies, or as many as hold `count` streams.
RepeatedCase write_document(std::string_view case_xml, size_t count, bool count_is_streams, Arrangement arrangement,
                            const std::string& path) {
  pugi::xml_document document;
  if (!document.load_buffer(case_xml.data(), case_xml.size()))
    throw std::runtime_error("the case is not well-formed XML");
  const pugi::xml_node root = document.child("DWSIM_Simulation_Data");
  const pugi::xml_node objects = root.child("SimulationObjects");
  const pugi::xml_node graphics = root.child("GraphicObjects");
  if (!objects || !graphics) throw std::runtime_error("the case is not a DWSIM document");

  std::unordered_map<std::string, size_t> ids;
  size_t case_streams = 0, case_objects = 0;
  for (pugi::xml_node object : objects.children("SimulationObject")) {
    ids.emplace(object.child_value("Name"), ids.size());
    case_streams += is_stream_type(object.child_value("Type"));
    ++case_objects;
  }
  if (case_streams == 0) throw std::runtime_error("the case holds no stream");

  // Needs the full set of names, because an object may refer to one that comes later.
  Naming naming;
  for (pugi::xml_node object : objects.children("SimulationObject")) find_names(object, ids, naming);
  std::vector<std::pair<pugi::xml_text, std::string>> tags;
  std::vector<Placement> places;
  // The extremes are inverted so that the first graphic sets all four. With no graphics the
  // differences are negative and the steps fall back to the margin of 200.
  double left = std::numeric_limits<double>::max(), top = left, right = std::numeric_limits<double>::lowest(),
         bottom = right;
  for (pugi::xml_node graphic : graphics.children("GraphicObject")) {
    find_names(graphic, ids, naming);
    if (pugi::xml_node tag = graphic.child("Tag")) tags.emplace_back(tag.text(), tag.child_value());
    Placement place{graphic.child("X").text(), graphic.child("Y").text()};
    place.x0 = place.x.as_double();
    place.y0 = place.y.as_double();
    left = std::min(left, place.x0);
    top = std::min(top, place.y0);
    right = std::max(right, place.x0 + graphic.child("Width").text().as_double());
    bottom = std::max(bottom, place.y0 + graphic.child("Height").text().as_double());
    places.push_back(place);
  }
  // Copies in rows of 25, each case's box apart with a margin.
  constexpr size_t kPerRow = 25;
  const double step_x = std::max(0.0, right - left) + 200, step_y = std::max(0.0, bottom - top) + 200;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  // Rounds up to whole copies: 1000 streams from a case of 7 give 143 copies and 1001 streams.
  const size_t copies = count_is_streams ? (count + case_streams - 1) / case_streams : count;
  const double spread = arrangement == Arrangement::grid ? 1 : 0;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DWSIM_Simulation_Data>\n";
  for (pugi::xml_node section : root.children()) {
    if (section != objects && section != graphics) {
      section.print(out, "  ", pugi::format_indent, pugi::encoding_utf8, 1);
      continue;
    }
    out << "  <" << section.name() << ">\n";
    // Each section runs this loop on its own; names agree between them because the suffix depends
    // on the copy number alone. Copy 0 also puts the originals back after the previous section.
    for (size_t copy = 0; copy < copies; ++copy) {
      // The first copy is the case itself; GCC 12 warns wrongly on "-" + std::to_string.
      const std::string number = std::to_string(copy + 1);
      const std::string suffix = copy == 0 ? std::string() : std::string("-").append(number);
      for (auto& [text, name] : naming.texts) text.set((name + suffix).c_str());
      for (auto& [attribute, name] : naming.attributes) attribute.set_value((name + suffix).c_str());
      const std::string tag_suffix = copy == 0 ? std::string() : std::string(" #").append(number);
      for (auto& [text, tag] : tags) text.set((tag + tag_suffix).c_str());
      for (Placement& place : places) {
        // Copy 27 on the grid lands in column 2, row 1; when stacked, spread is 0 and every copy
        // keeps the original place.
        place.x.set(place.x0 + spread * static_cast<double>(copy % kPerRow) * step_x);
        place.y.set(place.y0 + spread * static_cast<double>(copy / kPerRow) * step_y);
      }
      for (pugi::xml_node object : section.children())
        object.print(out, "  ", pugi::format_indent, pugi::encoding_utf8, 2);
    }
    out << "  </" << section.name() << ">\n";
  }
  out << "</DWSIM_Simulation_Data>\n";
  // Closing flushes the buffer, so a failed last write shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);

  RepeatedCase made;
  made.copies = copies;
  made.streams = copies * case_streams;
  made.objects = copies * case_objects;
  // Opened at its end, so the position is the size.
  std::ifstream written(path, std::ios::binary | std::ios::ate);
  made.bytes = static_cast<size_t>(written.tellg());
  return made;
}

}  // namespace

RepeatedCase write_repeated_case(std::string_view case_xml, size_t streams, const std::string& path) {
  return write_document(case_xml, streams, true, Arrangement::grid, path);
}

RepeatedCase write_copies(std::string_view case_xml, size_t copies, Arrangement arrangement, const std::string& path) {
  return write_document(case_xml, copies, false, arrangement, path);
}

}  // namespace tqmapper::bench
