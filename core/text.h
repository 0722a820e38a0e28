#pragma once
// Text: the library's string, a counted sequence of UTF-16 code units.
// A null string and "" are the same value, so an empty Text stands for both.

#include <cstdint>
#include <string>
#include <string_view>

namespace tqmapper {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 <-> UTF-16 for C++ callers and tools. Invalid input never fails:
// malformed UTF-8 bytes and lone surrogates become U+FFFD.
Text text_from_utf8(std::string_view utf8);
std::string utf8_from_text(TextView text);
// Appends one code point (not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Simple Unicode case folding (CaseFolding.txt statuses C and S), code point by
// code point. Surrogate pairs are folded as one code point; lone surrogates stay.
// The folded text always has the same length in code units as its source.
char32_t fold_code_point(char32_t c) noexcept;
Text fold_case(TextView text);
// Writes fold_case(text) to out[0 .. text.size()).
void fold_case_into(TextView text, char16_t* out) noexcept;
bool equal_ignoring_case(TextView a, TextView b) noexcept;
// Whether fold_case(text) == folded, without building it.
bool equals_folded(TextView folded, TextView text) noexcept;
// Hash of the case-folded form, computed without building it:
// hash_ignoring_case(t) == hash_exact(fold_case(t)).
uint64_t hash_ignoring_case(TextView text) noexcept;
uint64_t hash_exact(TextView text) noexcept;

}  // namespace tqmapper
