/*
 * Makes text fit for a terminal by copying printable characters and spelling out controls and
 * broken bytes in hex. The plain ASCII start is copied in one piece; from the first other byte on,
 * a loop takes one character at a time, and a helper decides whether the bytes ahead form valid
 * UTF-8.
 */
#include "report/printable.h"

#include <algorithm>

namespace tqmapper::report {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void escape(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Length of the valid UTF-8 sequence at the start of `text`; 0 when it is broken.
size_t sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so none of
  // them is a valid lead.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // Must come before the continuation bytes are read, since a text may end in the middle of a
  // sequence.
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points above U+10FFFF.
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  // Most texts are printable ASCII whole, and are copied as they are.
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
  // Bytes from 80 up fail this test whether char is signed or not.
  const auto first_other = std::find_if_not(text.begin(), text.end(), plain);
  std::string out(text.begin(), first_other);
  text.remove_prefix(static_cast<size_t>(first_other - text.begin()));
  if (text.empty()) return out;
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x20 || lead == 0x7F) {
      escape(out, "\\x", lead);
      text.remove_prefix(1);
      continue;
    }
    if (lead < 0x80) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    const size_t length = sequence_length(text);
    // Only the lead byte is dropped, so the bytes after it are examined afresh: E2 followed by "A"
    // gives "\xE2A".
    if (length == 0) {
      escape(out, "\\x", lead);
      text.remove_prefix(1);
    } else if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      escape(out, "\\u00", static_cast<unsigned char>(text[1]));  // C2 80..9F encode U+0080..U+009F
      text.remove_prefix(2);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace tqmapper::report
