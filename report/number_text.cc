/*
 * Converts between numbers and text with from_chars and to_chars, which ignore the locale. Reading
 * accepts a text only when all of it is a number; writing spells NaN and the infinities itself,
 * before to_chars is reached.
 */
#include "report/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tqmapper::report {
namespace {

// Setting bit 0x20 turns an ASCII capital into its small letter, so `lower` must consist of small
// letters only.
bool same_letters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] | 0x20) != lower[i]) return false;
  return true;
}

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

}  // namespace

std::optional<double> number_in(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  const std::string_view unsigned_part = negative ? text.substr(1) : text;
  // The sign is dropped for NaN, so "-nan" reads as plain NaN.
  if (same_letters(unsigned_part, "nan")) return std::nan("");
  if (same_letters(unsigned_part, "infinity") || same_letters(unsigned_part, "inf"))
    return negative ? -INFINITY : INFINITY;
  // from_chars would take "nan(...)" and "infinity" too; those are handled above
  // and anything else that starts with a letter is text.
  if (unsigned_part.empty() || !(unsigned_part.front() == '.' || (unsigned_part.front() >= '0' && unsigned_part.front() <= '9')))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early means trailing text, as in "1.5 bar", and gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_integer_text(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // "0" and "-0" pass, while "007" does not, as JSON allows no leading zeros.
  if (text.empty() || (text.front() == '0' && text.size() > 1)) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string shortest_text(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // Room enough: the longest shortest form of a double, such as "-2.2250738585072014e-308", has 24
  // characters.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string shortest_text(float value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  char buffer[32];
  // Kept as a float, 0.1f gives "0.1"; widened to double it would give "0.10000000149011612".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string rounded_text(double value, int digits) {
  if (!std::isfinite(value)) return non_finite_text(value);
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string grouped_count(size_t count) {
  std::string digits = std::to_string(count), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them before the
    // 2 and the 5.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace tqmapper::report
