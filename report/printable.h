#pragma once
// Text for a terminal: what a reader or a file hands on may hold escape
// sequences (ESC, CSI, OSC) that would move the cursor, retitle the window or
// worse, so the text report and the program's messages show them escaped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tqmapper::report {

// `text` with each C0 control (tab and line breaks too), DEL and each byte that
// breaks UTF-8 as \xNN, and each C1 control (U+0080 to U+009F) as \u00NN;
// everything else as it is.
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

}  // namespace tqmapper::report
