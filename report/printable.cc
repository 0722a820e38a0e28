/*
 * Turns UTF-8 text into a form a terminal can show, and measures, cuts and wraps that form. The
 * work rests on printable, which copies plain ASCII whole and otherwise joins the pieces that
 * decode_utf8, is_shown_escaped and escape_into settle. Where printable_within and printable_lines
 * must break text, they step over the raw bytes by character_length and escape one character at a
 * time, so widths are those of the escaped form and no escape is split.
 */
#include "report/printable.h"

#include <algorithm>
#include <iterator>

#include "report/number_text.h"

namespace tqmapper::report {
namespace {

// Both ends belong to the range.
struct Range {
  char32_t first, last;
};

// Unicode 15's format characters (General_Category Cf), the line and
// paragraph separators and the fillers that show as nothing; sorted.
constexpr Range kShownEscaped[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
    {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

}  // namespace

bool is_shown_escaped(char32_t c) {
  // Finds the first range that starts after c; the one before it is the only one that can hold c,
  // which needs the table sorted and without overlaps. 0x200C lands on 0x2028, and the range
  // before, 0x200B to 0x200F, holds it; 0x2010 lands there too but is past 0x200F.
  const Range* after = std::upper_bound(std::begin(kShownEscaped), std::end(kShownEscaped), c,
                                        [](char32_t value, const Range& range) { return value < range.first; });
  return after != std::begin(kShownEscaped) && c <= std::prev(after)->last;
}

namespace detail {

size_t decode_utf8(std::string_view text, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // Continuation bytes, 0xC0 and 0xC1 (overlong forms only) and 0xF5 upwards start no sequence.
  // ASCII gives 0 too, so callers handle bytes below 0x80 first.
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
  // Reached only for a valid sequence, so c keeps its old value on failure. The mask drops the
  // length bits of the lead: for E2 82 AC it is 0x0F, leaving 2, and six bits from each further
  // byte make 0x20AC.
  c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
  return length;
}

void escape_into(char* out, size_t& length, const char* prefix, char32_t c, int digits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // Writes no terminator and checks no room: the longest escape, \U with eight digits, takes 10
  // bytes.
  length = 0;
  while (*prefix != '\0') out[length++] = *prefix++;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out[length++] = kHex[(c >> shift) & 0xF];
}

}  // namespace detail

namespace {

// Bytes of the character at the start of `text`: a UTF-8 sequence, or one byte that breaks it.
size_t character_length(std::string_view text) {
  char32_t ignored = 0;
  // A broken byte decodes to length 0, raised to 1 so that loops over the text always advance;
  // `text` must not be empty.
  return static_cast<unsigned char>(text.front()) < 0x80 ? 1 : std::max<size_t>(detail::decode_utf8(text, ignored), 1);
}

}  // namespace

size_t columns_of(std::string_view text) {
  size_t count = 0;
  // Counts the bytes that are not continuation bytes. That equals code points only in valid UTF-8,
  // which printable returns, as broken bytes become ASCII escapes.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

size_t characters_in(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(character_length(text));
  return count;
}

std::string printable_within(std::string_view text, size_t width) {
  // Few enough bytes may still be too wide once escaped, so the columns are checked as well.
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
  // The count needs four columns of text beside it. For 447,408 characters the mark takes 22
  // columns: width 30 keeps it and leaves 8 for text, width 25 falls back to the ellipsis.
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
      // The 1 is the blank between words: at width 10, "alpha beta" fills the line exactly, while
      // "alpha gamma" needs 11 and breaks.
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
          // The first character is taken even if its escape is wider than the line; otherwise the
          // loop would never end.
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
    // A text ending in a line break comes round once more and yields a last empty line.
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

std::string printable(std::string_view text) {
  // Most texts are printable ASCII whole, and are copied as they are.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for_each_printable_piece(
      text, [&](std::string_view piece) { out.append(piece); }, [&](std::string_view escape) { out.append(escape); });
  return out;
}

}  // namespace tqmapper::report
