#pragma once
// XmlDocument: a parsed DWSIM document with the checked accessors the reader
// uses. Every failure is a FormatError naming the file and the element path,
// e.g. "/DWSIM_Simulation_Data/SimulationObjects/SimulationObject[3]/Name (line 120)".
//
// The text is parsed where it lies, so it is held once. Besides it, parsing
// may take at most parse_budget(size) bytes: pugixml's tree (64 bytes an
// element, 40 an attribute, in pages of 32 KiB) and the line table (4 bytes a
// line). A DWSIM document takes about 1.4 bytes for each of its own; a
// document of nothing but tiny elements (a "node bomb") takes 16 and is
// refused. The tree is counted through pugixml's allocation functions, which
// the first XmlDocument wraps (passing on to the ones set before); a program
// that sets its own after that goes without the budget.

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dwsim/document_source.h"
#include "dwsim/text_value.h"

namespace tqmapper::dwsim {

inline constexpr size_t kParseBytesPerDocumentByte = 3;
inline constexpr size_t kParseAllowanceBytes = size_t{32} << 20;

// What parsing a document of `document_bytes` may take besides its text.
size_t parse_budget(size_t document_bytes) noexcept;

class XmlDocument {
 public:
  // Takes `xml` over and parses it in place; throws FormatError when it is
  // not well-formed XML, holds the character reference &#0; (which XML does
  // not allow and which would end the text holding it), or would take more
  // than parse_budget to parse.
  XmlDocument(DocumentBytes xml, std::string file);
  // The same on a copy of `xml`.
  XmlDocument(std::string_view xml, std::string file);

  const std::string& file() const noexcept { return file_; }
  pugi::xml_node root() const { return document_.document_element(); }
  // The bytes the tree and the line table took.
  size_t parse_bytes() const noexcept { return parse_bytes_; }

  // Calls `edit` on every element in document order; what its renames and new
  // texts allocate counts against the parse budget, and the document is
  // refused as parsing it would be when they would pass it. A renamed element
  // keeps its line in messages where it holds text.
  void edit_elements(const std::function<void(pugi::xml_node)>& edit);

  // The element path of `node`, with its line when known.
  std::string place(pugi::xml_node node) const;
  std::string place(pugi::xml_node parent, std::string_view child_name) const;
  [[noreturn]] void fail(pugi::xml_node node, const std::string& problem) const;

  // Required child element; fails when absent.
  pugi::xml_node child(pugi::xml_node parent, const char* name) const;
  // The first child element `name` that itself holds elements (DWSIM writes
  // some names twice, once as a type name and once as the real content).
  pugi::xml_node child_with_elements(pugi::xml_node parent, const char* name) const;

  // The element's text, checked to be UTF-8; the view lives as long as the document.
  std::string text(pugi::xml_node node) const;
  std::string_view text_view(pugi::xml_node node) const;
  // The element's text and, in `parsed`, the number it spells. The text is
  // checked to be UTF-8 only where it spells none: a number's spelling is ASCII.
  std::string_view leaf_text(pugi::xml_node node, ParsedNumber& parsed) const;
  std::string text_of_child(pugi::xml_node parent, const char* name) const;            // required
  std::string optional_text_of_child(pugi::xml_node parent, const char* name) const;   // "" when absent
  std::string attribute(pugi::xml_node node, const char* name) const;                  // "" when absent

  double number(pugi::xml_node node) const;
  // `text`, the text of `node`, already parsed as `parsed`: its value, or the
  // failure number() gives.
  double number_of(pugi::xml_node node, std::string_view text, const ParsedNumber& parsed) const;
  double finite_number_of_child(pugi::xml_node parent, const char* name) const;        // required
  std::optional<double> optional_finite_number(pugi::xml_node parent, const char* name) const;
  std::optional<bool> optional_bool(pugi::xml_node parent, const char* name) const;
  std::optional<bool> optional_bool_attribute(pugi::xml_node node, const char* name) const;
  std::optional<int> optional_int_attribute(pugi::xml_node node, const char* name) const;
  int int_of_child(pugi::xml_node parent, const char* name) const;

 private:
  // A parent's children of one name, numbered from 1, for steps in long lists.
  struct Numbering {
    std::unordered_map<const void*, uint32_t> number;
    uint32_t count = 0;
  };

  void parse(DocumentBytes xml);
  void check_utf8(pugi::xml_node where, std::string_view text, const char* what) const;
  std::string line_text(ptrdiff_t offset) const;
  // Where `node` starts in the text: its name's offset, or its text's once it was renamed; -1 when unknown.
  ptrdiff_t offset_of(pugi::xml_node node) const;
  std::string step_of(pugi::xml_node node) const;
  const Numbering& numbering(pugi::xml_node parent, const char* name) const;
  pugi::xml_node element_at(size_t offset) const;

  std::string file_;
  std::vector<uint32_t> newlines_;  // offset of every '\n'; empty when lines are unknown
  bool lines_known_ = true;
  size_t parse_bytes_ = 0;
  size_t budget_left_ = 0;
  const char* text_begin_ = nullptr;  // the text pugixml parsed in place
  size_t text_size_ = 0;
  pugi::xml_document document_;
  mutable std::unordered_map<const void*, std::vector<std::pair<std::string, Numbering>>> numberings_;
};

bool has_element_children(pugi::xml_node node);

}  // namespace tqmapper::dwsim
