#pragma once
// Reading values from XML text as DWSIM (.NET, invariant culture) writes them.

#include <optional>
#include <string>
#include <string_view>

namespace tqmapper::dwsim {

enum class NumberProblem { none, not_a_number, out_of_range };

struct ParsedNumber {
  double value = 0.0;
  NumberProblem problem = NumberProblem::none;
};

// A decimal number with optional exponent ("1E-07", "-2.5"), or DWSIM's
// "NaN", "Infinity", "-Infinity". Surrounding white space is ignored. A finite
// spelling beyond the range of double is out_of_range, not infinity.
ParsedNumber parse_number(std::string_view text);

// A whole number that fits in an int.
std::optional<int> parse_int(std::string_view text);

// "true" or "false" in any letter case.
std::optional<bool> parse_bool(std::string_view text);

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF are broken too); nothing when the text is valid.
std::optional<size_t> find_invalid_utf8(std::string_view text);

// The text for a message: cut to `limit` bytes, invalid bytes and control
// characters (C0, DEL) as \xNN, C1 controls (U+0080 to U+009F) as \u00NN, so
// that a message shown on a terminal carries no escape sequence.
std::string quote_for_message(std::string_view text, size_t limit = 40);

}  // namespace tqmapper::dwsim
