/*
 * Parses an XML text in place within a memory budget, then serves checked reads of its elements.
 * The parse tables the newlines, hands the buffer to pugixml while a thread-local allowance counts
 * its allocations, and carries what is left of the budget over to later edits. The accessors find
 * a child or attribute, check its text and convert it; their failures carry a path built from
 * sibling numbers and a line looked up in the newline table. Building a path can fill a cache even
 * in const methods, so threads sharing one document must take turns.
 */
#include "dwsim/xml_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "dwsim/format_error.h"
#include "dwsim/text_value.h"
#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

// Offsets run to size - 1, so a limit of exactly 2^32 still fits.
static_assert(static_cast<unsigned long long>(kMaxDocumentBytes) <= (1ull << 32), "line offsets are 32 bits");

// pugixml: no node for the text of an element that holds only text, which
// halves the tree of a DWSIM document.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;
// Sibling steps walked before a long list is numbered once instead.
constexpr int kSiblingWalk = 64;
// Steps of a path shown at its start and at its end; the rest is "...".
constexpr size_t kPathEnds = 8;
constexpr size_t kNameInPath = 64;

// The parse on this thread, while pugixml allocates its tree.
struct ParseAllowance {
  size_t left = 0;
  // Tells a refusal by the budget from a real lack of memory, which pugixml reports alike.
  bool exceeded = false;
};
// Null outside an AllowanceScope, when pugixml's allocations pass uncounted. Being per thread, it
// keeps parses on different threads from charging each other.
thread_local ParseAllowance* parse_allowance = nullptr;
pugi::allocation_function passed_allocate = nullptr;
pugi::deallocation_function passed_deallocate = nullptr;

// Charges each request before passing it on; a null return makes pugixml give up as if out of
// memory. With 100 bytes left, a request for 40 leaves 60, and one for 70 is then refused with the
// 60 untouched.
void* budgeted_allocate(size_t size) {
  if (ParseAllowance* allowance = parse_allowance) {
    if (size > allowance->left) {
      allowance->exceeded = true;
      return nullptr;
    }
    allowance->left -= size;
  }
  return passed_allocate(size);
}

// Freed bytes are not credited back, so the allowance limits the total requested, not the peak
// held.
void budgeted_deallocate(void* pointer) { passed_deallocate(pointer); }

// Must run before the first counted parse. Wrapping twice would record budgeted_allocate as the
// function to pass on to, and it would call itself without end; hence call_once.
void count_pugixml_allocations() {
  static std::once_flag once;
  std::call_once(once, [] {
    passed_allocate = pugi::get_memory_allocation_function();
    passed_deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(budgeted_allocate, budgeted_deallocate);
  });
}

// Clears the pointer on every way out, exceptions included, so it never outlives the allowance on
// the caller's stack. Scopes must not nest on one thread: the inner one's end sets null, not the
// outer allowance.
struct AllowanceScope {
  explicit AllowanceScope(ParseAllowance& allowance) { parse_allowance = &allowance; }
  ~AllowanceScope() { parse_allowance = nullptr; }
  AllowanceScope(const AllowanceScope&) = delete;
  AllowanceScope& operator=(const AllowanceScope&) = delete;
};

// Rounds up, so that one byte over 32 MiB shows as 33 MiB.
std::string mib(size_t bytes) { return std::to_string((bytes + (size_t{1} << 20) - 1) >> 20) + " MiB"; }

[[noreturn]] void refuse_budget(const std::string& file, size_t document_bytes) {
  throw FormatError(file, "document",
                    "parsing it would take more than " + mib(parse_budget(document_bytes)) +
                        ", the reader's budget of " + std::to_string(kParseBytesPerDocumentByte) +
                        " bytes for each byte of the document plus " + mib(kParseAllowanceBytes) +
                        " (a DWSIM document takes about 1.4): too many elements or lines for its size");
}

// The first "&#0;" (any spelling of character reference zero).
std::optional<size_t> find_nul_reference(std::string_view text) {
  for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
    size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] == '0') ++i;
    // At least one zero and nothing but zeros up to the semicolon: "&#00;" and "&#x0;" match,
    // while "&#;" has no digit and "&#010;" stops at the 1.
    if (i > digits && i < text.size() && text[i] == ';') return at;
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A value for a message: without the white space around it, cut short.
std::string excerpt(std::string_view value) { return quote_for_message(trimmed(value)); }

}  // namespace

// A document of 1 MiB may take 3 + 32 = 35 MiB; the fixed part leaves room for small documents,
// whose tree still comes in whole pages.
size_t parse_budget(size_t document_bytes) noexcept {
  return document_bytes * kParseBytesPerDocumentByte + kParseAllowanceBytes;
}

// Text and comments do not count as elements, so a node holding only those gives false.
bool has_element_children(pugi::xml_node node) {
  for (auto child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return true;
  return false;
}

XmlDocument::XmlDocument(DocumentBytes xml, std::string file) : file_(std::move(file)) { parse(std::move(xml)); }

XmlDocument::XmlDocument(std::string_view xml, std::string file) : file_(std::move(file)) {
  parse(DocumentBytes(xml));
}

// The order matters: the newlines and the NUL reference are sought while the text is untouched,
// since pugixml rewrites the buffer as it parses, and the line table must exist before a failure
// can name a line.
void XmlDocument::parse(DocumentBytes xml) {
  const size_t size = xml.size();
  const std::string_view text = xml.view();
  size_t left = parse_budget(size);
  // The line table grows within the budget, so that a document of newlines
  // is refused before its table is made.
  const size_t most_lines = left / sizeof(uint32_t);
  // Starts from a guess of one line in 32 bytes: a text of 320 bytes gets room for 26.
  newlines_.reserve(std::min(most_lines, size / 32 + 16));
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // Grown by hand, because push_back's own growth could pass most_lines. A table already full at
    // that limit means refusal, not another allocation.
    if (newlines_.size() == newlines_.capacity()) {
      if (newlines_.size() == most_lines) refuse_budget(file_, size);
      newlines_.reserve(std::min(most_lines, 2 * newlines_.capacity()));
    }
    newlines_.push_back(static_cast<uint32_t>(at));
  }
  // The capacity is charged, not the size, as that is the memory held.
  left -= newlines_.capacity() * sizeof(uint32_t);
  const std::optional<size_t> nul_reference = find_nul_reference(text);

  count_pugixml_allocations();
  ParseAllowance allowance{left, false};
  pugi::xml_parse_result result;
  {
    AllowanceScope scope(allowance);
    // From the load call on, pugixml owns the buffer and frees it through its deallocation
    // function. text_begin_ only points into it.
    char* buffer = xml.release();
    text_begin_ = buffer;
    text_size_ = size;
    result = document_.load_buffer_inplace_own(buffer, size, kParseOptions, pugi::encoding_auto);
  }
  parse_bytes_ = parse_budget(size) - allowance.left;
  budget_left_ = allowance.left;
  // Comes before the status test, because a refused allocation also reaches the status as out of
  // memory and would be thrown as bad_alloc.
  if (allowance.exceeded) refuse_budget(file_, size);
  if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
  // Offsets are into the text as pugixml converted it, lines into the text as read.
  if (result.encoding != pugi::encoding_utf8) {
    // The newline offsets count bytes as read, pugixml's count bytes after conversion, so a UTF-16
    // document gets messages without lines instead of wrong ones.
    lines_known_ = false;
    newlines_ = {};
    text_begin_ = nullptr;  // pugixml parsed a converted copy
  }
  if (!result)
    throw FormatError(file_, "document" + line_text(result.offset),
                      std::string("not well-formed XML: ") + result.description());
  if (!document_.document_element()) throw FormatError(file_, "document", "not XML: no root element");
  // Found before the parse but reported only now, when there is a tree to name the element from.
  if (nul_reference)
    fail(element_at(*nul_reference), "holds the character reference &#0;" +
                                         line_text(static_cast<ptrdiff_t>(*nul_reference)) +
                                         ": XML allows no NUL character, and the text would end there");
}

void XmlDocument::edit_elements(const std::function<void(pugi::xml_node)>& edit) {
  ParseAllowance allowance{budget_left_, false};
  {
    AllowanceScope scope(allowance);
    // Walks without recursion, so deep nesting costs no stack. The next node is sought after
    // `edit` returns, so `edit` must leave its node in the tree, and elements it adds below are
    // visited too. In <a><b><c/></b><d/></a>, c has neither child nor sibling; the climb to b
    // finds d.
    for (pugi::xml_node node = document_.document_element(); node;) {
      edit(node);
      // On in document order: the first child element, else the next sibling of the nearest ancestor that has one.
      pugi::xml_node next = node.first_child();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      for (pugi::xml_node up = node; !next && up && up.type() == pugi::node_element; up = up.parent()) {
        next = up.next_sibling();
        while (next && next.type() != pugi::node_element) next = next.next_sibling();
      }
      node = next;
    }
  }
  parse_bytes_ += budget_left_ - allowance.left;
  budget_left_ = allowance.left;
  // An overrun shows only after the walk: until then the failed allocations reach `edit` as
  // pugixml calls that did not succeed.
  if (allowance.exceeded) refuse_budget(file_, text_size_);
}

// The text serves only if it still lies in the parsed buffer; an element without text, or with a
// replaced one, gives -1. Addresses are compared as integers because ordering pointers into
// different blocks has no defined result.
ptrdiff_t XmlDocument::offset_of(pugi::xml_node node) const {
  if (const ptrdiff_t offset = node.offset_debug(); offset >= 0) return offset;
  // pugixml knows no offset for a name set after parsing; the element's text still lies in the document's.
  const auto value = reinterpret_cast<uintptr_t>(node.value()), begin = reinterpret_cast<uintptr_t>(text_begin_);
  if (text_begin_ != nullptr && value >= begin && value < begin + text_size_) return static_cast<ptrdiff_t>(value - begin);
  return -1;
}

std::string XmlDocument::line_text(ptrdiff_t offset) const {
  if (!lines_known_ || offset < 0) return {};
  ++look_up_steps;
  const auto newline = std::lower_bound(newlines_.begin(), newlines_.end(), static_cast<uint32_t>(offset));
  return " (line " + std::to_string(static_cast<size_t>(newline - newlines_.begin()) + 1) + ")";
}

// Relies on the names as parsed, since offset_debug() gives -1 for a name set later; parse() calls
// it before any edit.
pugi::xml_node XmlDocument::element_at(size_t offset) const {
  // Down the tree, each time into the last child element that starts before `offset`.
  pugi::xml_node at = document_.document_element();
  for (pugi::xml_node inner = at; inner;) {
    at = inner;
    inner = {};
    for (auto child = at.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      // Children lie in document order, so none after this one can start before the offset.
      if (static_cast<size_t>(child.offset_debug()) >= offset) break;
      inner = child;
    }
  }
  return at;
}

// Numbers the list in one pass on first use and keeps the result. Names and children must be
// settled by then, as nothing renews the cache. The reference holds only until the next call,
// which may grow the vector and move its entries.
const XmlDocument::Numbering& XmlDocument::numbering(pugi::xml_node parent, const char* name) const {
  auto& by_name = numberings_[parent.internal_object()];
  for (const auto& [numbered, numbering] : by_name)
    if (numbered == name) return numbering;
  Numbering& made = by_name.emplace_back(name, Numbering{}).second;
  for (auto child = parent.first_child(); child; child = child.next_sibling()) {
    ++look_up_steps;
    if (std::strcmp(child.name(), name) == 0) made.number.emplace(child.internal_object(), ++made.count);
  }
  return made;
}

// Gives the name, with [n] only where siblings share it: among X, Y, X the steps are X[1], Y and
// X[2].
std::string XmlDocument::step_of(pugi::xml_node node) const {
  const char* name = node.name();
  // Short lists are walked; in a long one each step is numbered once for all.
  uint32_t number = 1;
  int walked = 0;
  auto before = node.previous_sibling();
  for (; before && walked < kSiblingWalk; before = before.previous_sibling(), ++walked) {
    ++look_up_steps;
    if (std::strcmp(before.name(), name) == 0) ++number;
  }
  std::optional<bool> more_after;  // unknown when the walk stopped short
  // The walk back reached the first sibling, so `number` is final; what remains is whether a later
  // one shares the name, as even the first of several needs its [1].
  if (!before) {
    walked = 0;
    auto after = node.next_sibling();
    for (; after && walked < kSiblingWalk; after = after.next_sibling(), ++walked) {
      ++look_up_steps;
      if (std::strcmp(after.name(), name) == 0) break;
    }
    if (!after) more_after = false;
    else if (walked < kSiblingWalk) more_after = true;
  }
  bool numbered = number > 1 || more_after.value_or(false);
  // Either walk hit its limit, so both the number and the need for it come from the full count.
  if (!more_after) {
    const Numbering& list = numbering(node.parent(), name);
    number = list.number.at(node.internal_object());
    numbered = list.count > 1;
  }
  // Quoted even when short: pugixml checks no name for UTF-8.
  std::string step = quote_for_message(name, kNameInPath);
  if (numbered) step.append("[").append(std::to_string(number)).append("]");
  return step;
}

std::string XmlDocument::place(pugi::xml_node node) const {
  if (!node || node.type() == pugi::node_document) return "document";
  std::vector<pugi::xml_node> steps;
  for (auto step = node; step && step.type() == pugi::node_element; step = step.parent()) steps.push_back(step);
  std::reverse(steps.begin(), steps.end());
  std::string path;
  for (size_t i = 0; i < steps.size(); ++i) {
    // With 20 steps, 0 to 7 are written, then "/...", and i jumps to 12 so that the last eight
    // follow. Up to 16 steps are shown whole.
    if (steps.size() > 2 * kPathEnds && i == kPathEnds) {
      path += "/...";
      i = steps.size() - kPathEnds;
    }
    path.append("/").append(step_of(steps[i]));
  }
  return path + line_text(offset_of(node));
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
  // Reported at the parent, as an absent element has no place of its own.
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
    // From a little before the fault, which may lie far into the text.
    const size_t from = *bad > 20 ? *bad - 20 : 0;
    fail(where, std::string(what) + " is not valid UTF-8 (byte " + std::to_string(*bad) + ": \"" +
                    (from > 0 ? "..." : "") + quote_for_message(text.substr(from)) + "\")");
  }
}

std::string XmlDocument::text(pugi::xml_node node) const { return std::string(text_view(node)); }

std::string_view XmlDocument::text_view(pugi::xml_node node) const {
  // Only the first piece of text: <a>x<b/>y</a> gives "x", and an element without text gives "".
  const std::string_view value = node.child_value();
  check_utf8(node, value, "text");
  return value;
}

std::string_view XmlDocument::leaf_text(pugi::xml_node node, ParsedNumber& parsed) const {
  const std::string_view value = node.child_value();
  parsed = parse_number(value);
  if (parsed.problem == NumberProblem::not_a_number) check_utf8(node, value, "text");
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
  // An absent attribute and an empty one both give "", so the optional_ methods test for presence
  // themselves first.
  if (!found) return {};
  const std::string what = std::string("attribute ") + name;
  check_utf8(node, found.value(), what.c_str());
  return found.value();
}

double XmlDocument::number(pugi::xml_node node) const {
  const std::string_view value = text_view(node);
  return number_of(node, value, parse_number(value));
}

// fail() does not return, so neither failing case falls through to the next.
double XmlDocument::number_of(pugi::xml_node node, std::string_view text, const ParsedNumber& parsed) const {
  switch (parsed.problem) {
    case NumberProblem::none: return parsed.value;
    case NumberProblem::not_a_number: fail(node, "expected a number, found \"" + excerpt(text) + "\"");
    case NumberProblem::out_of_range: fail(node, "number out of range for a double: \"" + excerpt(text) + "\"");
  }
  return 0.0;
}

double XmlDocument::finite_number_of_child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = child(parent, name);
  const double value = number(node);
  // number() passes on any value that parsed; NaN and the infinities are stopped here.
  if (!std::isfinite(value)) fail(node, "expected a finite number, found \"" + excerpt(text(node)) + "\"");
  return value;
}

// Only absence gives nullopt; a child that is present but holds no finite number still fails.
std::optional<double> XmlDocument::optional_finite_number(pugi::xml_node parent, const char* name) const {
  if (!parent.child(name)) return std::nullopt;
  return finite_number_of_child(parent, name);
}

std::optional<bool> XmlDocument::optional_bool(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = parent.child(name);
  if (!node) return std::nullopt;
  const std::string value = text(node);
  const auto parsed = parse_bool(value);
  // Text that is present but unreadable is an error, never treated as absent.
  if (!parsed) fail(node, "expected true or false, found \"" + excerpt(value) + "\"");
  return parsed;
}

std::optional<bool> XmlDocument::optional_bool_attribute(pugi::xml_node node, const char* name) const {
  if (!node.attribute(name)) return std::nullopt;
  const std::string value = attribute(node, name);
  const auto parsed = parse_bool(value);
  if (!parsed)
    fail(node, std::string("attribute ") + name + ": expected true or false, found \"" + excerpt(value) + "\"");
  return parsed;
}

std::optional<int> XmlDocument::optional_int_attribute(pugi::xml_node node, const char* name) const {
  if (!node.attribute(name)) return std::nullopt;
  const std::string value = attribute(node, name);
  const auto parsed = parse_int(value);
  if (!parsed)
    fail(node, std::string("attribute ") + name + ": expected a whole number in range, found \"" +
                   excerpt(value) + "\"");
  return parsed;
}

int XmlDocument::int_of_child(pugi::xml_node parent, const char* name) const {
  const pugi::xml_node node = child(parent, name);
  const std::string value = text(node);
  const auto parsed = parse_int(value);
  if (!parsed) fail(node, "expected a whole number in range, found \"" + excerpt(value) + "\"");
  return *parsed;
}

}  // namespace tqmapper::dwsim
