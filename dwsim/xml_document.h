#pragma once
// XmlDocument: a parsed DWSIM document with the checked accessors the reader
// uses. Every failure is a FormatError naming the file and the element path,
// e.g. "/DWSIM_Simulation_Data/SimulationObjects/SimulationObject[3]/Name (line 120)".

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tqmapper::dwsim {

class XmlDocument {
 public:
  // Parses `xml`; throws FormatError when it is not well-formed XML.
  XmlDocument(std::string_view xml, std::string file);

  const std::string& file() const noexcept { return file_; }
  pugi::xml_node root() const { return document_.document_element(); }

  // The element path of `node`, with its line when known.
  std::string place(pugi::xml_node node) const;
  std::string place(pugi::xml_node parent, std::string_view child_name) const;
  [[noreturn]] void fail(pugi::xml_node node, const std::string& problem) const;

  // Required child element; fails when absent.
  pugi::xml_node child(pugi::xml_node parent, const char* name) const;
  // The first child element `name` that itself holds elements (DWSIM writes
  // some names twice, once as a type name and once as the real content).
  pugi::xml_node child_with_elements(pugi::xml_node parent, const char* name) const;

  // The element's text, checked to be UTF-8.
  std::string text(pugi::xml_node node) const;
  std::string text_of_child(pugi::xml_node parent, const char* name) const;            // required
  std::string optional_text_of_child(pugi::xml_node parent, const char* name) const;   // "" when absent
  std::string attribute(pugi::xml_node node, const char* name) const;                  // "" when absent

  double number(pugi::xml_node node) const;
  double finite_number_of_child(pugi::xml_node parent, const char* name) const;        // required
  std::optional<double> optional_finite_number(pugi::xml_node parent, const char* name) const;
  std::optional<bool> optional_bool(pugi::xml_node parent, const char* name) const;
  std::optional<bool> optional_bool_attribute(pugi::xml_node node, const char* name) const;
  std::optional<int> optional_int_attribute(pugi::xml_node node, const char* name) const;
  int int_of_child(pugi::xml_node parent, const char* name) const;

 private:
  void check_utf8(pugi::xml_node where, std::string_view text, const char* what) const;

  std::string file_;
  std::string buffer_;
  pugi::xml_document document_;
};

bool has_element_children(pugi::xml_node node);

}  // namespace tqmapper::dwsim
