#pragma once
// Numbers to and from text without the C locale: the outputs read the reader's
// value texts and write numbers the same way whatever LC_NUMERIC says.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tqmapper::report {

// The number a whole text spells: a decimal with optional exponent ("1E-07",
// "-2.5", ".5"), or DWSIM's "NaN", "Infinity", "-Infinity" (and "inf", "nan" in
// any case). Nothing for any other text, for surrounding blanks, a leading '+'
// and a spelling beyond the range of a double.
std::optional<double> number_in(std::string_view text);

// Whether the text is a whole number in JSON's form (-?(0|[1-9][0-9]*)), which a
// JSON document may carry exactly whatever its size.
bool is_integer_text(std::string_view text);

// The shortest text that reads back as the same double ("0.1", "1e+21"); NaN and
// infinities as DWSIM spells them ("NaN", "Infinity", "-Infinity").
std::string shortest_text(double value);
std::string shortest_text(float value);

// `digits` significant digits, trailing zeros dropped ("26.85", "1.01325e+06").
std::string rounded_text(double value, int digits);

// A count with its thousands separated: "447,408".
std::string grouped_count(size_t count);

}  // namespace tqmapper::report
