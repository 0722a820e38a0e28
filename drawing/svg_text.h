#pragma once
// How numbers and text are written into the SVG drawing.

#include <charconv>
#include <cmath>
#include <string>

namespace tqmapper::drawing {

// A coordinate with at most two decimals, trailing zeros dropped; far-out
// values without fixed-point digits. Written without the C locale
// (to_chars), so that a reader that set a comma-decimal locale leaves the
// drawing's geometry as it is.
inline std::string svg_number(double value) {
  char buffer[48];
  if (std::fabs(value) >= 1e9) {
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    return std::string(buffer, written.ptr);
  }
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, written.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// Text for XML: escaped, and with a blank for each control character that
// XML 1.0 forbids (C0 but tab and line breaks) or discourages (DEL, C1), which
// HTML forbids too: the page inlines the drawing and its ids.
inline std::string xml_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
          out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
          out += ' ';  // C2 80..9F encode U+0080..U+009F
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace tqmapper::drawing
