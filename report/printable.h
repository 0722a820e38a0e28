#pragma once
// Text for a terminal: what a reader or a file hands on may hold escape
// sequences (ESC, CSI, OSC) that would move the cursor, retitle the window or
// worse, and characters that are not seen but change what is (a
// right-to-left override turns "txt.exe" around, a zero-width space makes two
// equal-looking names differ), so the text report, the page and the
// program's messages show them escaped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tqmapper::report {

// Whether a character is shown escaped although it is valid UTF-8: the C1
// controls, the format characters (Unicode's Cf: bidi embeddings, overrides
// and isolates U+202A-U+202E and U+2066-U+2069, zero-width U+200B-U+200F,
// U+2060-U+2064, U+FEFF, tags...), the line and paragraph separators and the
// invisible fillers U+034F, U+115F, U+1160, U+3164, U+FFA0.
bool is_shown_escaped(char32_t c);

// Calls `plain(piece)` for each run of `text` shown as it is, and
// `escaped(escape)` for each character or byte shown escaped in its place:
// each C0 control (tab and line breaks too), DEL and each byte that breaks
// UTF-8 as \xNN; each other character that is_shown_escaped as \u00NN,
// \uNNNN or \UNNNNNNNN (upper-case hex).
template <class Plain, class Escaped>
void for_each_printable_piece(std::string_view text, Plain&& plain, Escaped&& escaped);

// The pieces joined: `text` as a terminal may show it.
std::string printable(std::string_view text);

// Display columns of UTF-8 text: one per code point.
size_t columns_of(std::string_view text);

// Characters of `text` as columns_of and the outputs' length marks count them:
// code points, and each byte that breaks UTF-8.
size_t characters_in(std::string_view text);

// printable(text) in at most `width` columns. A longer text is cut between
// characters (never inside an escape) and ends in "…"; one of more than twice
// `width` characters in its whole length, "… (447,408 characters)", where
// `width` leaves room for some of the text before it.
std::string printable_within(std::string_view text, size_t width);

// printable(text) as lines of at most `width` columns: broken at the text's own
// line breaks, else at blanks, else between characters. An empty text is one
// empty line.
std::vector<std::string> printable_lines(std::string_view text, size_t width);

namespace detail {
// The length of the valid UTF-8 sequence at the start of `text` (0 when it is
// broken) and the character it encodes.
size_t decode_utf8(std::string_view text, char32_t& c);
void escape_into(char* out, size_t& length, const char* prefix, char32_t c, int digits);
}  // namespace detail

template <class Plain, class Escaped>
void for_each_printable_piece(std::string_view text, Plain&& plain, Escaped&& escaped) {
  size_t run = 0;  // the start of the run shown as it is
  size_t at = 0;
  const auto flush = [&] {
    if (at > run) plain(text.substr(run, at - run));
  };
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x20 && lead < 0x7F) {
      ++at;
      continue;
    }
    char32_t c = lead;
    const size_t length = lead < 0x80 ? 1 : detail::decode_utf8(text.substr(at), c);
    char buffer[16];
    size_t written = 0;
    if (lead < 0x80 || length == 0) detail::escape_into(buffer, written, "\\x", lead, 2);
    else if (is_shown_escaped(c))
      detail::escape_into(buffer, written, c > 0xFFFF ? "\\U" : "\\u", c, c > 0xFFFF ? 8 : 4);
    if (written == 0) {
      at += length;
      continue;
    }
    flush();
    escaped(std::string_view(buffer, written));
    at += length == 0 ? 1 : length;
    run = at;
  }
  flush();
}

}  // namespace tqmapper::report
