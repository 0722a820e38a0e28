#include "core/variant.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

#include "core/held_references.h"
#include "core/nested_destruction.h"

namespace tqmapper {

Variant Variant::float32_bits(const void* bits) noexcept {
  Variant v(0.0f);
  std::memcpy(&std::get<float>(v.value_), bits, sizeof(float));
  return v;
}

Variant Variant::null() noexcept {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

Variant Variant::missing() noexcept {
  Variant v;
  v.value_ = MissingTag{};
  return v;
}

Variant Variant::array(VariantArray elements) {
  auto* block = new detail::ArrayBlock{std::move(elements)};
  // Shared through the block, whose last owner hands it to destroy_array (also
  // when the owner cannot be made); the Variant sees only the elements.
  std::shared_ptr<detail::ArrayBlock> owner(block, detail::destroy_array);
  Variant v;
  v.value_ = ArrayRef(std::move(owner), &block->elements);
  return v;
}

Variant Variant::by_ref(Variant& target) noexcept {
  Variant v;
  v.value_ = ByRefTarget{&target};
  return v;
}

const Variant& Variant::follow_references() const noexcept {
  const Variant* v = this;
  // A chain of wrappers is followed to its end; a wrapper never points to itself
  // in a well-formed call, but a bound of hops keeps a malformed one safe.
  for (int hops = 0; hops < 64; ++hops) {
    const auto* r = std::get_if<ByRefTarget>(&v->value_);
    if (!r || !r->target) return *v;
    v = r->target;
  }
  static const Variant empty;
  return empty;
}

void HeldReferences::value(const Variant& v) {
  if (const auto* object = std::get_if<ObjectRef>(&v.value_)) {
    if (*object) this->object(**object);
  } else if (const auto* elements = std::get_if<Variant::ArrayRef>(&v.value_)) {
    array(**elements, elements->use_count());
  }
}

const VariantArray* Variant::if_array() const noexcept {
  const auto* a = std::get_if<ArrayRef>(&deref().value_);
  return a ? a->get() : nullptr;
}

bool operator==(const Variant& a, const Variant& b) noexcept { return a.deref().value_ == b.deref().value_; }

double round_half_even(double v) noexcept { return std::nearbyint(v); }  // default rounding mode: to even

namespace {

[[noreturn]] void mismatch() { raise(ErrorNumber::TypeMismatch); }

// The blanks the runtime skips around a number: those the platform's wide
// character class calls spaces.
bool is_space(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number read from text: a decimal value, or the bits of an &H or &O literal.
struct ParsedNumber {
  double value = 0;
  bool radix = false;    // &H (hexadecimal) or &O (octal): `bits` holds it, any sign is ignored
  uint64_t bits = 0;
  bool too_wide = false;  // more than 64 bits of &H or &O digits
};

// Reads a number as the runtime reads text in en-US (0x409), whatever the
// process's locale: blanks around; a leading sign, "$" and "(" in any order,
// each once, and a trailing "-", "+", "$" or the closing ")"; digits with
// thousands separators anywhere after the first digit (they are dropped); a
// decimal point; an exponent; or &H/&O with hexadecimal/octal digits.
ParsedNumber parse_number(const Text& text) {
  const size_t n = text.size();
  size_t i = 0;
  auto skip_spaces = [&] {
    while (i < n && is_space(text[i])) ++i;
  };
  bool plus = false, minus = false, currency = false, open = false, closed = false;
  for (;; ++i) {
    skip_spaces();
    if (i >= n) mismatch();
    const char16_t c = text[i];
    if (c == u'+' && !plus) plus = true;
    else if (c == u'-' && !minus) minus = true;
    else if (c == u'$' && !currency) currency = true;
    else if (c == u'(' && !open) open = true;
    else break;
  }
  ParsedNumber parsed;
  bool too_large = false;  // an overflow, once the whole text is known to spell a number
  if (text[i] == u'&' && i + 1 < n && (text[i + 1] == u'H' || text[i + 1] == u'h' || text[i + 1] == u'O' || text[i + 1] == u'o')) {
    const unsigned shift = text[i + 1] == u'H' || text[i + 1] == u'h' ? 4 : 3;
    i += 2;
    const size_t first = i;
    for (; i < n; ++i) {
      const char16_t c = text[i];
      unsigned digit;
      if (is_digit(c) && unsigned(c - u'0') < (1u << shift)) digit = c - u'0';
      else if (shift == 4 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (shift == 4 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else break;
      if (parsed.bits >> (64 - shift)) parsed.too_wide = true;
      parsed.bits = (parsed.bits << shift) | digit;
    }
    if (i == first) mismatch();
    parsed.radix = true;
  } else {
    // The significant digits and the decimal exponent, for from_chars.
    std::string digits;
    int64_t exponent = 0;
    bool any_digit = false, point = false;
    for (; i < n; ++i) {
      const char16_t c = text[i];
      if (is_digit(c)) {
        any_digit = true;
        if (digits.empty() && c == u'0') {
          if (point) --exponent;
          continue;
        }
        if (digits.size() < 800) {
          digits.push_back(static_cast<char>(c));
          if (point) --exponent;
        } else if (!point) {
          ++exponent;  // past what can change the rounding: only the magnitude counts
        }
      } else if (c == u',' && any_digit) {
        continue;
      } else if (c == u'.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (!any_digit) mismatch();
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
      ++i;
      bool negative_exponent = false;
      if (i < n && (text[i] == u'+' || text[i] == u'-')) negative_exponent = text[i++] == u'-';
      const size_t first = i;
      int64_t written = 0;
      for (; i < n && is_digit(text[i]); ++i) written = std::min<int64_t>(written * 10 + (text[i] - u'0'), 100000000);
      if (i == first) mismatch();
      exponent += negative_exponent ? -written : written;
    }
    if (!digits.empty()) {
      // Beyond these the value is infinite or zero whatever the digits.
      const int64_t magnitude = exponent + static_cast<int64_t>(digits.size());
      if (magnitude > 400) {
        too_large = true;
      } else if (magnitude >= -400) {
        digits += 'e';
        digits += std::to_string(exponent);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed.value);
        if (error == std::errc::result_out_of_range) {
          too_large = magnitude > 0;
          parsed.value = 0;
        } else if (error != std::errc() || end != digits.data() + digits.size()) {
          mismatch();
        }
        too_large = too_large || !std::isfinite(parsed.value);
      }
    }
  }
  for (;; ++i) {
    skip_spaces();
    if (i >= n) break;
    const char16_t c = text[i];
    if (c == u'-' && !minus) minus = true;
    else if (c == u'+' && !plus) plus = true;
    else if (c == u'$') currency = true;
    else if (c == u')' && open && !closed) closed = true;
    else mismatch();
  }
  if (open != closed) mismatch();
  if (too_large) raise(ErrorNumber::Overflow);
  if (!parsed.radix && (minus || open)) parsed.value = -parsed.value;
  return parsed;
}

// An &H or &O literal as a Float64: up to 31 bits as written, the 32 bits of
// -2^31 as that number, anything wider overflows.
double radix_as_float64(const ParsedNumber& parsed) {
  if (parsed.too_wide || parsed.bits > 0x80000000u) raise(ErrorNumber::Overflow);
  return parsed.bits == 0x80000000u ? -2147483648.0 : static_cast<double>(parsed.bits);
}

double text_as_float64(const Text& text) {
  const ParsedNumber parsed = parse_number(text);
  return parsed.radix ? radix_as_float64(parsed) : parsed.value;
}

// The words stand alone: no blanks around them, as the runtime reads them.
bool parse_truth(const Text& text) {
  if (equal_ignoring_case(text, u"True")) return true;
  if (equal_ignoring_case(text, u"False")) return false;
  return text_as_float64(text) != 0;
}

// The value as a double, for the numeric conversions.
double numeric_value(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Bool16: return v.if_a<Bool16>()->bits;
    case VarType::Int16: return *v.if_a<int16_t>();
    case VarType::Int32: return *v.if_a<int32_t>();
    case VarType::Float32: return *v.if_a<float>();
    case VarType::Float64: return *v.if_a<double>();
    case VarType::Date: return v.if_a<Date>()->serial;
    case VarType::Text: return text_as_float64(*v.if_text());
    case VarType::Object: raise(ErrorNumber::ObjectDoesntSupport);
    default: mismatch();
  }
}

template <class Int>
Int checked_integer(double d) {
  if (!(d >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        d <= static_cast<double>(std::numeric_limits<Int>::max())))
    raise(ErrorNumber::Overflow);
  return static_cast<Int>(d);
}

template <class Int>
Int to_integer(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* i = v.if_a<Int>()) return *i;
  if (const Text* text = v.if_text()) {
    // &H and &O literals fill the integer's bits: &HFFFF is -1 as an Int16.
    const ParsedNumber parsed = parse_number(*text);
    if (parsed.radix) {
      using Unsigned = std::make_unsigned_t<Int>;
      if (parsed.too_wide || parsed.bits > std::numeric_limits<Unsigned>::max()) raise(ErrorNumber::Overflow);
      return static_cast<Int>(static_cast<Unsigned>(parsed.bits));
    }
    return checked_integer<Int>(round_half_even(parsed.value));
  }
  return checked_integer<Int>(round_half_even(numeric_value(v)));
}

Text ascii_text(const char* s) {
  Text t;
  for (; *s; ++s) t.push_back(static_cast<char16_t>(*s));
  return t;
}

// Whether |v| (finite, not zero) lies exactly halfway between two numbers of
// `digits` significant digits (at most 15).
bool is_exact_tie(double v, int digits) {
  // A tie is m * 10^k with m of digits + 1 digits, odd (it ends in 5) and below
  // 10^16. For k < 0, 5^-k divides m, so -k <= 22 and v * 2^22 is whole; for
  // k >= 0, v is whole, and as a double's odd part m * 5^k is below 2^53,
  // which leaves k <= 1 and v below 2^63.
  const double a = std::fabs(v);
  if (a >= 0x1p63 || std::ldexp(a, 22) != std::trunc(std::ldexp(a, 22))) return false;
  // d.ddd...e+XX, correctly rounded to digits + 1 digits: exact if v is a tie.
  char buffer[40];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, digits).ptr;
  if (buffer[digits + 1] != '5') return false;
  uint64_t m = static_cast<uint64_t>(buffer[0] - '0');
  for (int i = 2; i <= digits + 1; ++i) m = m * 10 + static_cast<uint64_t>(buffer[i] - '0');
  int exponent = 0;
  std::from_chars(buffer + digits + 3 + (buffer[digits + 3] == '+'), end, exponent);
  const int k = exponent - digits;
  uint64_t power = 1;
  if (k >= 0) {
    for (int i = 0; i < k; ++i) power *= 10;
    return a == std::trunc(a) && static_cast<uint64_t>(a) % power == 0 && static_cast<uint64_t>(a) / power == m;
  }
  if (k < -22) return false;
  for (int i = 0; i < -k; ++i) power *= 5;
  const double whole = std::ldexp(a, -k);  // m / 5^-k if v is m * 10^k
  return whole < 0x1p63 && whole == std::trunc(whole) && m % power == 0 && m / power == static_cast<uint64_t>(whole);
}

// As %.*G spells it in the C locale, whatever the process's locale: the
// runtime's en-US form. An exact tie is rounded away from zero, negative zero
// is "0", and NaN and the infinities are spelled, as the runtime's formatter
// does them (every negative NaN alike).
Text format_general(double v, int digits) {
  if (std::isnan(v)) return std::signbit(v) ? u"-NAN(IND)" : u"NAN";
  if (std::isinf(v)) return v > 0 ? u"INF" : u"-INF";
  if (v == 0) return u"0";
  // The next double beyond a tie rounds as the tie does away from zero, and
  // is nearer to it than to any other number of `digits` digits.
  if (is_exact_tie(v, digits)) v = std::nextafter(v, std::copysign(std::numeric_limits<double>::infinity(), v));
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
  Text text;
  for (const char* c = buffer; c != result.ptr; ++c) text.push_back(static_cast<char16_t>(*c == 'e' ? 'E' : *c));
  return text;
}

}  // namespace

Text format_float64(double v) { return format_general(v, 15); }
Text format_float32(float v) { return format_general(v, 7); }

Text format_date(Date date) {
  // The serial's whole part counts days from 1899-12-30; its fraction's magnitude
  // is the time of day, also for dates before that day.
  double whole_days = std::trunc(date.serial);
  long long seconds = std::llround(std::fabs(date.serial - whole_days) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole_days += date.serial < 0 ? -1 : 1;
  }
  // Civil date from days since 1970-01-01 (serial 25569), proleptic Gregorian.
  const long long z = static_cast<long long>(whole_days) - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  const long long hour = seconds / 3600;
  char date_part[80] = "", time_part[80] = "";
  std::snprintf(date_part, sizeof date_part, "%lld/%lld/%lld", month, day, year);
  std::snprintf(time_part, sizeof time_part, "%lld:%02lld:%02lld %s", hour % 12 == 0 ? 12 : hour % 12,
                seconds / 60 % 60, seconds % 60, hour < 12 ? "AM" : "PM");
  // The runtime leaves out a midnight time, and the date of day zero.
  if (whole_days == 0) return ascii_text(time_part);
  if (seconds == 0) return ascii_text(date_part);
  return ascii_text(date_part) + u" " + ascii_text(time_part);
}

namespace {
NumberSpeller number_speller = nullptr;
}  // namespace

void set_number_speller(NumberSpeller speller) noexcept { number_speller = speller; }

Text to_text(const Variant& value) {
  const Variant& v = value.deref();
  switch (v.type()) {
    case VarType::Empty: return Text();
    case VarType::Null: raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Bool16: return v.if_a<Bool16>()->bits ? u"True" : u"False";
    case VarType::Int16: return ascii_text(std::to_string(*v.if_a<int16_t>()).c_str());
    case VarType::Int32: return ascii_text(std::to_string(*v.if_a<int32_t>()).c_str());
    case VarType::Float32: return number_speller ? number_speller(v) : format_float32(*v.if_a<float>());
    case VarType::Float64: return number_speller ? number_speller(v) : format_float64(*v.if_a<double>());
    case VarType::Date: return number_speller ? number_speller(v) : format_date(*v.if_a<Date>());
    case VarType::Text: return *v.if_text();
    case VarType::Object: raise(ErrorNumber::ObjectDoesntSupport);
    default: mismatch();
  }
}

int16_t to_int16(const Variant& v) { return to_integer<int16_t>(v); }
int32_t to_int32(const Variant& v) { return to_integer<int32_t>(v); }

double to_float64(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* d = v.if_a<double>()) return *d;
  return numeric_value(v);
}

float to_float32(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* f = v.if_a<float>()) return *f;
  const double d = numeric_value(v);
  // The runtime takes magnitudes up to the double just below
  // 0x1.fffffefffffffp+127 (those above the largest Float32 round to it) and
  // overflows from there, the infinities too; a text's value too small for any
  // Float32 but not zero overflows as well, where a number of another type becomes 0.
  constexpr double kFloat32Limit = 0x1.fffffefffffffp+127;
  if (!std::isnan(d) && std::fabs(d) >= kFloat32Limit) raise(ErrorNumber::Overflow);
  if (v.if_text() && d != 0 && std::fabs(d) < std::numeric_limits<float>::denorm_min()) raise(ErrorNumber::Overflow);
  return static_cast<float>(d);
}

Bool16 to_bool16(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* b = v.if_a<Bool16>()) return *b;
  if (const auto* t = v.if_text()) return Bool16::of(parse_truth(*t));
  return Bool16::of(numeric_value(v) != 0);
}

Date to_date(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* d = v.if_a<Date>()) return *d;
  if (v.if_text()) mismatch();  // reading dates from text is not offered
  const double d = numeric_value(v);
  if (!(d >= -657434.0 && d < 2958466.0)) raise(ErrorNumber::Overflow);
  return Date{d};
}

ObjectRef to_object_of_other_type(const Variant& value) {
  const Variant& v = value.deref();
  if (v.is_empty()) return nullptr;
  mismatch();
}

namespace {
// Whether an element of `elements`, or of an array in it at any depth, refers
// out. Each array is scanned once, from a list of its own: arrays may nest
// deep, or hold one array many times over.
bool refers_out(const VariantArray& elements) {
  std::vector<const VariantArray*> to_scan;
  std::unordered_set<const VariantArray*> seen;
  for (const VariantArray* array = &elements;;) {
    for (const Variant& e : *array) {
      if (e.is_by_ref()) return true;
      if (const VariantArray* inner = e.if_array(); inner && seen.insert(inner).second) to_scan.push_back(inner);
    }
    if (to_scan.empty()) return false;
    array = to_scan.back();
    to_scan.pop_back();
  }
}
}  // namespace

Variant stored_value(const Variant& v) {
  const Variant& value = v.deref();
  const VariantArray* elements = value.if_array();
  // Arrays are shared, not copied, unless an element refers out.
  if (!elements || !refers_out(*elements)) return value;
  VariantArray resolved;
  resolved.reserve(elements->size());
  for (const Variant& e : *elements) resolved.push_back(stored_value(e));
  return Variant::array(std::move(resolved));
}

}  // namespace tqmapper
