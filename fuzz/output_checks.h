#pragma once
// Strict checks of the report's outputs, for the reader's fuzzer: each returns
// "" when the output is valid and otherwise the first fault with its byte
// offset. They are stricter than the tools that read the outputs, so that a
// fault shows here before a user's parser stumbles on it.

#include <string>
#include <string_view>

namespace tqmapper::fuzz {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
std::string utf8_fault(std::string_view text);

// A text for a terminal: UTF-8 holding no C0 control but the line feed, no DEL
// and no C1 control.
std::string terminal_text_fault(std::string_view text);

// The same, and no line of more than `width` code points: a page's width.
std::string page_text_fault(std::string_view text, size_t width);

// One JSON text (RFC 8259) whose root is an object: no trailing data, no raw
// control characters in strings, no lone surrogate escapes, no object with a
// key twice.
std::string json_fault(std::string_view text);

// RFC 4180 with CRLF line ends: every record, the last one too, ends in CRLF,
// a field holding a quote, a comma or a line break is quoted, and every record
// has as many fields as `header`, which is the first record.
std::string csv_fault(std::string_view text, std::string_view header);

// A well-formed XML document (libxml2, no network, no entity substitution)
// whose root element is `root` ("" for any).
std::string xml_fault(std::string_view text, std::string_view root = {});

// An HTML page as the report writes it: the doctype, then elements that nest
// and close in order (void elements excepted, "/>" closing an element of the
// inline SVG), attributes quoted and named once per element, character
// references well formed, script and style closed, and no control character
// but tab and line breaks.
std::string html_fault(std::string_view text);

// A workbook: a zip archive that opens with its consistency checked, holds
// [Content_Types].xml and xl/workbook.xml, and whose every .xml and .rels part
// is well-formed XML.
std::string xlsx_fault(std::string_view bytes);

}  // namespace tqmapper::fuzz
