#pragma once
// How numbers and text are written into the SVG drawing.

#include <cmath>
#include <cstdio>
#include <string>

namespace tqmapper::report {

// A coordinate with at most two decimals, trailing zeros dropped; far-out
// values without fixed-point digits.
inline std::string svg_number(double value) {
  char buffer[48];
  if (std::fabs(value) >= 1e9) {
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// Text for XML: escaped, and without the control characters XML 1.0 forbids.
inline std::string xml_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
        else out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tqmapper::report
