#include "dwsim/xml_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dwsim/format_error.h"
#include "dwsim/text_value.h"

namespace tqmapper::dwsim {
namespace {

size_t line_at(std::string_view buffer, ptrdiff_t offset) {
  const auto end = buffer.begin() + std::min<ptrdiff_t>(offset, static_cast<ptrdiff_t>(buffer.size()));
  return 1 + static_cast<size_t>(std::count(buffer.begin(), end, '\n'));
}

std::string step_of(pugi::xml_node node) {
  std::string step = node.name();
  int same_before = 0;
  bool same_after = false;
  for (auto sibling = node.previous_sibling(node.name()); sibling; sibling = sibling.previous_sibling(node.name()))
    ++same_before;
  if (node.next_sibling(node.name())) same_after = true;
  if (same_before > 0 || same_after) step += "[" + std::to_string(same_before + 1) + "]";
  return step;
}

}  // namespace

bool has_element_children(pugi::xml_node node) {
  for (auto child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return true;
  return false;
}

XmlDocument::XmlDocument(std::string_view xml, std::string file) : file_(std::move(file)), buffer_(xml) {
  const pugi::xml_parse_result result =
      document_.load_buffer(buffer_.data(), buffer_.size(), pugi::parse_default, pugi::encoding_auto);
  if (!result) {
    const size_t line = line_at(buffer_, result.offset);
    throw FormatError(file_, "document (line " + std::to_string(line) + ")",
                      std::string("not well-formed XML: ") + result.description());
  }
  if (!document_.document_element()) throw FormatError(file_, "document", "not XML: no root element");
}

std::string XmlDocument::place(pugi::xml_node node) const {
  if (!node || node.type() == pugi::node_document) return "document";
  std::vector<std::string> steps;
  for (auto step = node; step && step.type() == pugi::node_element; step = step.parent()) steps.push_back(step_of(step));
  std::string path;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) path += "/" + *step;
  const ptrdiff_t offset = node.offset_debug();
  if (offset >= 0) path += " (line " + std::to_string(line_at(buffer_, offset)) + ")";
  return path;
}

std::string XmlDocument::place(pugi::xml_node parent, std::string_view child_name) const {
  std::string parent_place = place(parent);
  const auto line = parent_place.find(" (line ");
  if (line == std::string::npos) return parent_place + "/" + std::string(child_name);
  return parent_place.substr(0, line) + "/" + std::string(child_name) + parent_place.substr(line);
}

void XmlDocument::fail(pugi::xml_node node, const std::string& problem) const {
  throw FormatError(file_, place(node), problem);
}

pugi::xml_node XmlDocument::child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node found = parent.child(name);
  if (!found) throw FormatError(file_, place(parent), std::string("missing element <") + name + ">");
  return found;
}

pugi::xml_node XmlDocument::child_with_elements(pugi::xml_node parent, const char* name) const {
  for (auto candidate = parent.child(name); candidate; candidate = candidate.next_sibling(name))
    if (has_element_children(candidate)) return candidate;
  return {};
}

void XmlDocument::check_utf8(pugi::xml_node where, std::string_view text, const char* what) const {
  if (const auto bad = find_invalid_utf8(text)) {
    fail(where, std::string(what) + " is not valid UTF-8 (byte " + std::to_string(*bad) + ": \"" +
                    quote_for_message(text) + "\")");
  }
}

std::string XmlDocument::text(pugi::xml_node node) const {
  const char* value = node.child_value();
  check_utf8(node, value, "text");
  return value;
}

std::string XmlDocument::text_of_child(pugi::xml_node parent, const char* name) const {
  return text(child(parent, name));
}

std::string XmlDocument::optional_text_of_child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node found = parent.child(name);
  return found ? text(found) : std::string();
}

std::string XmlDocument::attribute(pugi::xml_node node, const char* name) const {
  const pugi::xml_attribute found = node.attribute(name);
  if (!found) return {};
  const std::string what = std::string("attribute ") + name;
  check_utf8(node, found.value(), what.c_str());
  return found.value();
}

double XmlDocument::number(pugi::xml_node node) const {
  const std::string value = text(node);
  const ParsedNumber parsed = parse_number(value);
  switch (parsed.problem) {
    case NumberProblem::none: return parsed.value;
    case NumberProblem::not_a_number: fail(node, "expected a number, found \"" + quote_for_message(value) + "\"");
    case NumberProblem::out_of_range:
      fail(node, "number out of range for a double: \"" + quote_for_message(value) + "\"");
  }
  return 0.0;
}

double XmlDocument::finite_number_of_child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = child(parent, name);
  const double value = number(node);
  if (!std::isfinite(value)) fail(node, "expected a finite number, found \"" + text(node) + "\"");
  return value;
}

std::optional<double> XmlDocument::optional_finite_number(pugi::xml_node parent, const char* name) const {
  if (!parent.child(name)) return std::nullopt;
  return finite_number_of_child(parent, name);
}

std::optional<bool> XmlDocument::optional_bool(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = parent.child(name);
  if (!node) return std::nullopt;
  const std::string value = text(node);
  const auto parsed = parse_bool(value);
  if (!parsed) fail(node, "expected true or false, found \"" + quote_for_message(value) + "\"");
  return parsed;
}

std::optional<bool> XmlDocument::optional_bool_attribute(pugi::xml_node node, const char* name) const {
  if (!node.attribute(name)) return std::nullopt;
  const std::string value = attribute(node, name);
  const auto parsed = parse_bool(value);
  if (!parsed)
    fail(node, std::string("attribute ") + name + ": expected true or false, found \"" + quote_for_message(value) + "\"");
  return parsed;
}

std::optional<int> XmlDocument::optional_int_attribute(pugi::xml_node node, const char* name) const {
  if (!node.attribute(name)) return std::nullopt;
  const std::string value = attribute(node, name);
  const auto parsed = parse_int(value);
  if (!parsed)
    fail(node, std::string("attribute ") + name + ": expected a whole number in range, found \"" +
                   quote_for_message(value) + "\"");
  return parsed;
}

int XmlDocument::int_of_child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = child(parent, name);
  const std::string value = text(node);
  const auto parsed = parse_int(value);
  if (!parsed) fail(node, "expected a whole number in range, found \"" + quote_for_message(value) + "\"");
  return *parsed;
}

}  // namespace tqmapper::dwsim
