#include "report/printable.h"

#include <algorithm>

#include "report/number_text.h"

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
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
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

// Bytes of the character at the start of `text`: a UTF-8 sequence, or one byte that breaks it.
size_t character_length(std::string_view text) { return std::max<size_t>(sequence_length(text), 1); }

}  // namespace

size_t columns_of(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

size_t characters_in(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(character_length(text));
  return count;
}

std::string printable_within(std::string_view text, size_t width) {
  if (text.size() <= width) {
    std::string shown = printable(text);
    if (columns_of(shown) <= width) return shown;
  }
  // The printable form of the characters that fit in `room` columns, and whether they are all of `text`.
  const auto prefix = [&](size_t room, bool& whole) {
    std::string out;
    std::string_view rest = text;
    size_t used = 0;
    while (!rest.empty()) {
      const size_t length = character_length(rest);
      const std::string shown = printable(rest.substr(0, length));
      used += columns_of(shown);
      if (used > room) break;
      out += shown;
      rest.remove_prefix(length);
    }
    whole = rest.empty();
    return out;
  };
  bool whole = false;
  std::string fitted = prefix(width, whole);
  if (whole) return fitted;
  // The length where much is left out and there is room for some of the text before it, else the ellipsis alone.
  const size_t characters = characters_in(text);
  std::string mark = "\xE2\x80\xA6 (" + grouped_count(characters) + " characters)";
  if (characters <= 2 * width || columns_of(mark) + 4 > width) mark = "\xE2\x80\xA6";
  fitted = prefix(width >= columns_of(mark) ? width - columns_of(mark) : 0, whole);
  while (!fitted.empty() && fitted.back() == ' ') fitted.pop_back();
  return fitted + mark;
}

std::vector<std::string> printable_lines(std::string_view text, size_t width) {
  width = std::max<size_t>(width, 1);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    size_t used = 0;
    while (!paragraph.empty()) {
      const size_t blank = std::min(paragraph.find(' '), paragraph.size());
      std::string_view word = paragraph.substr(0, blank);
      std::string shown = printable(word);
      size_t columns = columns_of(shown);
      if (used != 0 && used + 1 + columns > width) {
        lines.push_back(std::move(line));
        line.clear();
        used = 0;
      }
      // A word longer than a line goes on lines of its own, broken between characters.
      while (columns > width - used) {
        for (size_t taken = 0; !word.empty();) {
          const size_t length = character_length(word);
          const std::string piece = printable(word.substr(0, length));
          if (used + columns_of(piece) > width && taken != 0) break;
          line += piece;
          used += columns_of(piece);
          word.remove_prefix(length);
          taken += length;
        }
        lines.push_back(std::move(line));
        line.clear();
        used = 0;
        shown = printable(word);
        columns = columns_of(shown);
      }
      if (used != 0) {
        line += ' ';
        ++used;
      }
      line += shown;
      used += columns;
      paragraph.remove_prefix(std::min(blank + 1, paragraph.size()));
    }
    lines.push_back(std::move(line));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

std::string printable(std::string_view text) {
  // Most texts are printable ASCII whole, and are copied as they are.
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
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
