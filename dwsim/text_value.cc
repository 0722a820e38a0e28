/*
 * Turns text from a DWSIM file into numbers, booleans and printable messages without throwing. The
 * parsers trim white space first and must then consume the whole remaining text, so a valid prefix
 * followed by anything else is refused. Failure comes back in the result, as a NumberProblem or an
 * empty optional, and the caller decides what to report. The UTF-8 scan serves two uses: callers
 * check text with it, and the message quoting uses it to split its input into valid stretches and
 * single broken bytes.
 */
#include "dwsim/text_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tqmapper::dwsim {
namespace {

// Returns a view into the caller's text, not a copy. The emptiness test comes before front() and
// back(), so text of nothing but white space ends as an empty view.
std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Folds only A to Z, so the result depends on no locale and bytes above 0x7F must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Only digits, one point, an optional exponent: from_chars alone would also
// take "inf", "nan" and hex forms, which DWSIM never writes as numbers.
bool is_decimal_spelling(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // Counts digits on both sides of the point together: ".5" and "5." pass, while "", "-" and "."
  // have none and fail.
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Anything left over refuses the text: "1.2.3" stops at the second point, "1 2" at the blank.
  return i == text.size();
}

}  // namespace

ParsedNumber parse_number(std::string_view text) {
  text = trimmed(text);
  if (equals_ignoring_ascii_case(text, "NaN")) return {std::numeric_limits<double>::quiet_NaN()};
  if (equals_ignoring_ascii_case(text, "Infinity")) return {std::numeric_limits<double>::infinity()};
  if (equals_ignoring_ascii_case(text, "-Infinity")) return {-std::numeric_limits<double>::infinity()};
  // Must follow the three named values, which this check would refuse. From here on the text is
  // plain ASCII.
  if (!is_decimal_spelling(text)) return {0.0, NumberProblem::not_a_number};
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars also reports underflow this way; a tiny value is a fine zero.
    bool any_nonzero_digit = false;
    bool before_exponent = true;
    bool negative_exponent = false;
    for (char c : text) {
      // A minus counts only after the exponent letter; before it, it is the sign of the number. So
      // "-4e400" does not pass for a tiny value.
      if (c == 'e' || c == 'E') before_exponent = false;
      else if (!before_exponent && c == '-') negative_exponent = true;
      else if (before_exponent && c >= '1' && c <= '9') any_nonzero_digit = true;
    }
    // "1e-400" has a nonzero digit and a negative exponent and gives 0.0 without a problem;
    // "1e999" has no negative exponent and is out of range.
    if (!any_nonzero_digit || negative_exponent) return {0.0};
    return {0.0, NumberProblem::out_of_range};
  }
  if (error != std::errc() || end != text.data() + text.size()) return {0.0, NumberProblem::not_a_number};
  if (!std::isfinite(value)) return {0.0, NumberProblem::out_of_range};
  return {value};
}

std::optional<int> parse_int(std::string_view text) {
  text = trimmed(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end must be compared too: "1.0"
  // yields 1 but stops at the point. A value too big for int sets the error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<bool> parse_bool(std::string_view text) {
  text = trimmed(text);
  if (equals_ignoring_ascii_case(text, "true")) return true;
  if (equals_ignoring_ascii_case(text, "false")) return false;
  return std::nullopt;
}

// Whatever is wrong with a sequence, the offset returned is that of its lead byte, even when a
// later byte is at fault.
std::optional<size_t> find_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t code = 0;
    // C0 and C1 could only begin overlong two-byte forms and F5 upwards only code points past
    // U+10FFFF, so these leads are refused here, as are stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return i;
    // Keeps the loop below inside the text when the last sequence is cut off.
    if (i + length > size) return i;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return i;
    i += length;
  }
  return std::nullopt;
}

std::string quote_for_message(std::string_view text, size_t limit) {
  std::string out;
  const bool cut = text.size() > limit;
  // The limit counts input bytes, before escaping, so the result can be longer than it. A
  // character split by the cut shows up as \xNN.
  if (cut) text = text.substr(0, limit);
  auto escape = [&](const char* prefix, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "%s%02X", prefix, byte);
    out += escaped;
  };
  while (!text.empty()) {
    const auto bad = find_invalid_utf8(text);
    for (size_t i = 0; i < bad.value_or(text.size()); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      // Controls would reach a terminal as escape sequences: ESC, DEL, and C1 (C2 80..C2 9F).
      if (byte < 0x20 || byte == 0x7F) {
        escape("\\x", byte);
      } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        escape("\\u00", static_cast<unsigned char>(text[++i]));
      } else {
        out += text[i];
      }
    }
    text.remove_prefix(bad.value_or(text.size()));
    if (!text.empty()) {
      // Drops one broken byte and scans again from the next, so valid text after it stays
      // readable.
      escape("\\x", static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
    }
  }
  if (cut) out += "...";
  return out;
}

}  // namespace tqmapper::dwsim
