/*
 * Checks generated text, JSON, CSV, XML, HTML and xlsx bytes, answering each with an empty string
 * when the input passes or a description of the first fault found. The text-based checks share a
 * UTF-8 decoder and report byte offsets. JSON and HTML go through small cursor-based parsers that
 * keep a position and a first fault. XML is left to libxml2, and xlsx is opened with libzip, which
 * feeds every XML part back through the XML check.
 */
#include "fuzz/output_checks.h"

#include <libxml/parser.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tqmapper::fuzz {
namespace {

std::string at(size_t offset, const std::string& fault) { return "byte " + std::to_string(offset) + ": " + fault; }

// Length of the UTF-8 sequence starting `text` at `i`, 0 when it is broken;
// its code point goes to `code`.
size_t sequence_at(std::string_view text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  // C0 and C1 could only start overlong two-byte forms, and leads above F4 would pass 10FFFF, so
  // they fall through to the 0 return along with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is broken; testing it here keeps the loop below
  // inside the view.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
    value = (value << 6) | (byte(k) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0, below
  // 0x800, so it is refused as overlong; surrogates are refused too.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  code = value;
  return length;
}

// Walks `text` as UTF-8, handing each code point and its offset to `visit`,
// which answers a fault or "".
template <typename Visit>
std::string each_code_point(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = sequence_at(text, i, code);
    if (length == 0) return at(i, "not UTF-8");
    if (std::string fault = visit(code, i); !fault.empty()) return fault;
    // The length is at least 1 here, so the walk always moves forward and ends.
    i += length;
  }
  return {};
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Recursive-descent JSON check over one cursor. Methods do not return success: they record a
// fault, and the loops and callers stop once fault_ is set. An instance serves one check() call,
// since pos_ and fault_ are not reset.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text_(text) {}

  std::string check() {
    space();
    if (peek() != '{') return at(pos_, "the root is not an object");
    value(0);
    // value() stops right after the root's closing brace, so anything but whitespace left over is
    // a second value or junk.
    if (fault_.empty()) {
      space();
      if (pos_ != text_.size()) fail("data after the document");
    }
    return fault_;
  }

 private:
  // The root is depth 0 and every member or element is one deeper, so values at depth 256 pass and
  // those at 257 fail. This bounds the recursion, and with it the stack used by hostile nesting.
  static constexpr int kMaxDepth = 256;

  // Gives NUL at the end of the text, so callers can compare characters without a bounds test. A
  // real NUL byte looks the same; where the difference matters, use more().
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool more() const { return pos_ < text_.size(); }
  void fail(const std::string& fault) {
    // Only the first fault is kept, so callers may go on to call fail() while unwinding without
    // hiding the original cause or its offset.
    if (fault_.empty()) fault_ = at(pos_, fault);
  }
  void space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }
  // Moves the cursor only on a match and does not look at what follows: in "truex" it takes
  // "true", and the caller then trips over the x.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  void value(int depth) {
    if (depth > kMaxDepth) return fail("nested too deep");
    space();
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': {
        std::string ignored;
        return string(ignored);
      }
      case 't': if (!literal("true")) fail("bad literal"); return;
      case 'f': if (!literal("false")) fail("bad literal"); return;
      case 'n': if (!literal("null")) fail("bad literal"); return;
      // Anything else is tried as a number, so a stray character or the end of the text is
      // reported there as "expected a value".
      default: return number();
    }
  }

  void object(int depth) {
    ++pos_;
    std::set<std::string> keys;
    space();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    while (fault_.empty()) {
      space();
      // This also refuses a trailing comma: after {"a":1, the loop comes back here and finds }
      // instead of a quote.
      if (peek() != '"') return fail("expected a key");
      const size_t key_at = pos_;
      std::string key;
      string(key);
      if (!fault_.empty()) return;
      if (!keys.insert(key).second) {
        // Moves back to the key's opening quote so that the reported offset points at the repeated
        // key, not past it.
        pos_ = key_at;
        return fail("key \"" + key + "\" twice in one object");
      }
      space();
      if (peek() != ':') return fail("expected ':'");
      ++pos_;
      value(depth + 1);
      space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() == '}') {
        ++pos_;
        return;
      } else {
        return fail("expected ',' or '}'");
      }
    }
  }

  void array(int depth) {
    ++pos_;
    space();
    if (peek() == ']') {
      ++pos_;
      return;
    }
    while (fault_.empty()) {
      // The empty array was handled above, so a value is required here; [1,] fails because ] does
      // not start one.
      value(depth + 1);
      space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() == ']') {
        ++pos_;
        return;
      } else {
        return fail("expected ',' or ']'");
      }
    }
  }

  unsigned hex4() {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = peek();
      if (!is_hex_digit(c)) {
        fail("bad \\u escape");
        // The 0 is a placeholder; it is no surrogate, and the fault already recorded ends the
        // caller's loop.
        return 0;
      }
      // Setting bit 0x20 folds upper case to lower, so B and b both give 11. For 00e9 the value
      // runs 0, 0, 14, 233.
      value = value * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      ++pos_;
    }
    return value;
  }

  // The string's raw text (escapes kept as written, which is enough to tell keys apart).
  void string(std::string& raw) {
    // Called with the cursor on the opening quote; `start` is the byte after it.
    const size_t start = ++pos_;
    while (fault_.empty()) {
      if (!more()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        raw.assign(text_.substr(start, pos_ - start));
        ++pos_;
        return;
      }
      if (c < 0x20) return fail("raw control character in a string");
      if (c == '\\') {
        ++pos_;
        const char escape = peek();
        ++pos_;
        if (escape == 'u') {
          const unsigned unit = hex4();
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone low surrogate escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (!literal("\\u")) return fail("lone high surrogate escape");
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate escape without its low one");
          }
        } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos || escape == '\0') {
          return fail("bad escape");
        }
        continue;
      }
      // Unescaped characters are taken a whole sequence at a time, so a string cannot hide broken
      // UTF-8.
      char32_t code = 0;
      const size_t length = sequence_at(text_, pos_, code);
      if (length == 0) return fail("not UTF-8");
      pos_ += length;
    }
  }

  void number() {
    const size_t start = pos_;
    if (peek() == '-') ++pos_;
    // A leading zero stands alone: for 01 the cursor stops after the 0 and the caller rejects the
    // 1.
    if (peek() == '0') {
      ++pos_;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++pos_;
    } else {
      // Steps back over a minus sign so the fault points at the start of the bad value.
      pos_ = start;
      return fail("expected a value");
    }
    if (peek() == '.') {
      ++pos_;
      if (!is_digit(peek())) return fail("no digit after the decimal point");
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!is_digit(peek())) return fail("no digit in the exponent");
      while (is_digit(peek())) ++pos_;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string fault_;
};

// Strict tag-balance check, narrower than what browsers accept: names are compared
// case-sensitively, end tags may not be left out and attribute values must be quoted. open_ holds
// the elements still open, innermost last.
class HtmlChecker {
 public:
  explicit HtmlChecker(std::string_view text) : text_(text) {}

  std::string check() {
    constexpr std::string_view kDoctype = "<!DOCTYPE html>";
    if (text_.substr(0, kDoctype.size()) != kDoctype) return at(0, "no <!DOCTYPE html>");
    pos_ = kDoctype.size();
    while (fault_.empty() && pos_ < text_.size()) {
      if (text_[pos_] == '<') tag();
      else if (text_[pos_] == '&') reference();
      else ++pos_;
    }
    if (fault_.empty() && !open_.empty()) fail("<" + open_.back() + "> is never closed");
    return fault_;
  }

 private:
  // These elements have no end tag, so tag() does not push them; a written </br> is therefore
  // reported as closing the wrong element or nothing.
  static bool is_void(std::string_view name) {
    for (std::string_view v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                               "track", "wbr"})
      if (name == v) return true;
    return false;
  }
  static bool is_name_char(char c) { return is_ascii_letter(c) || is_digit(c) || c == '-' || c == ':' || c == '_'; }

  void fail(const std::string& fault) {
    if (fault_.empty()) fault_ = at(pos_, fault);
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void space() {
    while (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r') ++pos_;
  }
  std::string name() {
    const size_t start = pos_;
    // An empty result means no name starts here, with the cursor unmoved; callers turn that into a
    // fault.
    if (!is_ascii_letter(peek())) return {};
    while (is_name_char(peek())) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // &name; &#digits; &#xhex;
  void reference() {
    ++pos_;
    if (peek() == '#') {
      ++pos_;
      const bool hex = peek() == 'x' || peek() == 'X';
      if (hex) ++pos_;
      const size_t digits = pos_;
      while (hex ? is_hex_digit(peek()) : is_digit(peek())) ++pos_;
      if (pos_ == digits) return fail("character reference without digits");
    } else {
      const size_t letters = pos_;
      while (is_ascii_letter(peek()) || is_digit(peek())) ++pos_;
      if (pos_ == letters) return fail("'&' that starts no character reference");
    }
    if (peek() != ';') return fail("character reference without ';'");
    ++pos_;
  }

  void tag() {
    if (text_.substr(pos_, 4) == "<!--") {
      const size_t end = text_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return fail("unterminated comment");
      pos_ = end + 3;
      return;
    }
    ++pos_;
    const bool closing = peek() == '/';
    if (closing) ++pos_;
    const std::string element = name();
    if (element.empty()) return fail("'<' that starts no tag");
    if (closing) {
      space();
      if (peek() != '>') return fail("bad end tag </" + element + ">");
      ++pos_;
      // An end tag must match the innermost open element: <p><b></p> fails with "</p> closes <b>".
      if (open_.empty() || open_.back() != element)
        return fail("</" + element + "> closes " + (open_.empty() ? std::string("nothing") : "<" + open_.back() + ">"));
      open_.pop_back();
      return;
    }
    std::set<std::string> attributes;
    for (;;) {
      // Remembers where the last name or value ended. If space() does not move and the tag does
      // not end, two attributes touch, as in a="1"b="2".
      const size_t before = pos_;
      space();
      if (peek() == '>') {
        ++pos_;
        break;
      }
      if (text_.substr(pos_, 2) == "/>") {
        pos_ += 2;
        return;  // closed where it opens
      }
      if (pos_ == before) return fail("attributes of <" + element + "> not apart");
      const std::string attribute = name();
      if (attribute.empty()) return fail("bad attribute in <" + element + ">");
      if (!attributes.insert(attribute).second) return fail(attribute + " twice in <" + element + ">");
      if (peek() != '=') continue;  // a boolean attribute
      ++pos_;
      const char quote = peek();
      if (quote != '"' && quote != '\'') return fail("unquoted value of " + attribute);
      ++pos_;
      while (fault_.empty() && peek() != quote) {
        // At the end of the text peek() gives NUL, which differs from the quote, so the loop body
        // is entered and this test stops it.
        if (pos_ >= text_.size()) return fail("unterminated value of " + attribute);
        if (peek() == '<') return fail("raw '<' in the value of " + attribute);
        if (peek() == '&') reference();
        else ++pos_;
      }
      if (!fault_.empty()) return;
      ++pos_;
    }
    if (is_void(element)) return;
    // Their content is raw text, where '<' and '&' are not markup, so the cursor jumps past the
    // end tag instead of scanning for tags.
    if (element == "script" || element == "style") {
      const std::string end = "</" + element + ">";
      const size_t close = text_.find(end, pos_);
      if (close == std::string_view::npos) return fail("<" + element + "> is never closed");
      // Another "</script" inside would have ended it early in a browser.
      if (text_.substr(pos_, close - pos_).find("</") != std::string_view::npos)
        return fail("\"</\" inside <" + element + ">");
      pos_ = close + end.size();
      return;
    }
    open_.push_back(element);
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<std::string> open_;
  std::string fault_;
};

// Deleters that let unique_ptr release the C handles on every return path.
struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct XmlDocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
// Discard closes the archive without writing anything back, which suits one that is only read.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

}  // namespace

std::string utf8_fault(std::string_view text) {
  return each_code_point(text, [](char32_t, size_t) { return std::string(); });
}

std::string terminal_text_fault(std::string_view text) {
  return each_code_point(text, [](char32_t code, size_t offset) {
    // Newline is the only control character let through: tab, carriage return, escape, DEL and the
    // C1 range 0x80 to 0x9F are all faults.
    if ((code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F))
      return at(offset, "control character " + std::to_string(static_cast<unsigned>(code)));
    return std::string();
  });
}

std::string page_text_fault(std::string_view text, size_t width) {
  // Running this first leaves newline as the only control character, so the count below need not
  // deal with tabs or carriage returns.
  if (std::string fault = terminal_text_fault(text); !fault.empty()) return fault;
  size_t columns = 0;
  return each_code_point(text, [&](char32_t code, size_t offset) {
    // Counts code points, not display cells. With a width of 80 the 81st code point on a line is
    // the one reported.
    columns = code == '\n' ? 0 : columns + 1;
    return columns > width ? at(offset, "a line wider than the page (" + std::to_string(width) + ")") : std::string();
  });
}

std::string json_fault(std::string_view text) { return JsonChecker(text).check(); }

std::string csv_fault(std::string_view text, std::string_view header) {
  // A text shorter than the header already differs in the first test, so the second substr is not
  // reached with an offset past the end.
  if (text.substr(0, header.size()) != header || text.substr(header.size(), 2) != "\r\n")
    return at(0, "the header is not \"" + std::string(header) + "\"");
  if (std::string fault = utf8_fault(text); !fault.empty()) return fault;
  size_t columns = 1;
  // Takes every comma in the header as a separator, so a header name must not contain one. "a,b,c"
  // gives 3 columns.
  for (char c : header) columns += c == ',';
  // Starts again at 0, so the header is also walked as an ordinary record.
  size_t pos = 0, fields = 0;
  while (pos < text.size()) {
    if (text[pos] == '"') {
      ++pos;
      for (;;) {
        if (pos >= text.size()) return at(pos, "unterminated quoted field");
        if (text[pos] == '"') {
          // A doubled quote stands for one quote inside the field; a single one closes it.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        ++pos;
      }
    } else {
      while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
        if (text[pos] == '"') return at(pos, "quote inside an unquoted field");
        ++pos;
      }
    }
    ++fields;
    if (pos >= text.size()) return at(pos, "the last record does not end in CRLF");
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    // After a closing quote only a comma or CRLF may follow, so "a"b is caught here.
    if (text.substr(pos, 2) != "\r\n") return at(pos, "a line break that is not CRLF, or text after a quoted field");
    // A blank line counts as one empty field, so it passes only when the header has a single
    // column.
    if (fields != columns)
      return at(pos, "a record of " + std::to_string(fields) + " fields, not " + std::to_string(columns));
    fields = 0;
    pos += 2;
  }
  return {};
}

std::string xml_fault(std::string_view text, std::string_view root) {
  // Declared before the document so that it is destroyed after it. Freeing the context does not
  // free the document, hence the two owners.
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
  if (!context) return "libxml2 cannot make a parser";
  std::unique_ptr<xmlDoc, XmlDocumentFree> document(
      xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), "output.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
  // libxml2 can hand back a document and still mark the input as not well-formed, so both are
  // tested.
  if (!document || !context->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    std::string fault = "not well-formed XML";
    if (error != nullptr && error->message != nullptr) {
      fault += " (line " + std::to_string(error->line) + "): " + error->message;
      while (!fault.empty() && fault.back() == '\n') fault.pop_back();
    }
    return fault;
  }
  const xmlNode* element = xmlDocGetRootElement(document.get());
  // An empty `root` accepts any root element. libxml2 keeps a declared namespace prefix apart from
  // the name, so only the local name is compared.
  if (!root.empty() && (element == nullptr || reinterpret_cast<const char*>(element->name) != root))
    return "the root element is not <" + std::string(root) + ">";
  return {};
}

std::string html_fault(std::string_view text) {
  std::string fault = each_code_point(text, [](char32_t code, size_t offset) {
    if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || (code >= 0x7F && code <= 0x9F))
      return at(offset, "control character " + std::to_string(static_cast<unsigned>(code)));
    return std::string();
  });
  // The tag check runs only on text already free of bad UTF-8 and NUL bytes, so a NUL from its
  // peek() can only mean the end of the text.
  return fault.empty() ? HtmlChecker(text).check() : fault;
}

std::string xlsx_fault(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads from `bytes` directly, so the caller's
  // data must stay alive until the archive is discarded.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return "libzip cannot take the workbook's bytes";
  }
  std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // A successful open hands the source to the archive, which then frees it; after a failed open
    // it is still ours to free.
    zip_source_free(source);
    // The message is copied before zip_error_fini, which may free the string it comes from.
    std::string fault = std::string("not a zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return fault;
  }
  zip_error_fini(&error);
  bool content_types = false, workbook = false;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const std::string name = zip_get_name(archive.get(), index, 0);
    content_types = content_types || name == "[Content_Types].xml";
    workbook = workbook || name == "xl/workbook.xml";
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    // Other entries, such as images, are counted by name only and not unpacked.
    if (!xml) continue;
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
      return name + ": no size";
    // Declared after the archive, so each entry is closed before the archive is discarded.
    std::unique_ptr<zip_file_t, EntryClose> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) return name + ": cannot open";
    std::string part(static_cast<size_t>(stat.size), '\0');
    // A short read and the -1 that signals an error both differ from the expected size, so one
    // comparison covers them.
    if (zip_fread(entry.get(), part.data(), part.size()) != static_cast<zip_int64_t>(part.size()))
      return name + ": cannot unpack";
    if (std::string fault = xml_fault(part); !fault.empty()) return name + ": " + fault;
  }
  if (!content_types) return "no [Content_Types].xml";
  if (!workbook) return "no xl/workbook.xml";
  return {};
}

}  // namespace tqmapper::fuzz
