#include "core/variant.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "core/held_references.h"
#include "core/nested_destruction.h"

namespace tqmapper {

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

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

// Parses a number the way the runtime reads text in en-US: blanks around, a sign,
// digits with optional thousands separators, a decimal point, an exponent.
double parse_number(const Text& text) {
  size_t i = 0, n = text.size();
  while (i < n && is_space(text[i])) ++i;
  while (n > i && is_space(text[n - 1])) --n;
  std::string ascii;
  bool digits = false, point = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii.push_back(static_cast<char>(text[i++]));
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii.push_back(static_cast<char>(c));
      digits = true;
    } else if (c == u',' && digits && !point) {
      continue;
    } else if (c == u'.' && !point) {
      ascii.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  if (!digits) mismatch();
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii.push_back(static_cast<char>(text[i++]));
    bool exponent_digits = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      ascii.push_back(static_cast<char>(text[i]));
      exponent_digits = true;
    }
    if (!exponent_digits) mismatch();
  }
  if (i != n) mismatch();
  const double v = std::strtod(ascii.c_str(), nullptr);
  if (!std::isfinite(v)) raise(ErrorNumber::Overflow);
  return v;
}

bool parse_truth(const Text& text) {
  if (equal_ignoring_case(text, u"True")) return true;
  if (equal_ignoring_case(text, u"False")) return false;
  return parse_number(text) != 0;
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
    case VarType::Text: return parse_number(*v.if_text());
    case VarType::Object: raise(ErrorNumber::ObjectDoesntSupport);
    default: mismatch();
  }
}

template <class Int>
Int to_integer(const Variant& value) {
  const Variant& v = value.deref();
  if (const auto* i = v.if_a<Int>()) return *i;
  const double d = round_half_even(numeric_value(v));
  if (!(d >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        d <= static_cast<double>(std::numeric_limits<Int>::max())))
    raise(ErrorNumber::Overflow);
  return static_cast<Int>(d);
}

Text ascii_text(const char* s) {
  Text t;
  for (; *s; ++s) t.push_back(static_cast<char16_t>(*s));
  return t;
}

Text format_general(double v, int digits) {
  if (std::isnan(v)) return u"NaN";
  if (std::isinf(v)) return v > 0 ? u"Infinity" : u"-Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, v);
  return ascii_text(buffer);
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

Text to_text(const Variant& value) {
  const Variant& v = value.deref();
  switch (v.type()) {
    case VarType::Empty: return Text();
    case VarType::Null: raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Bool16: return v.if_a<Bool16>()->bits ? u"True" : u"False";
    case VarType::Int16: return ascii_text(std::to_string(*v.if_a<int16_t>()).c_str());
    case VarType::Int32: return ascii_text(std::to_string(*v.if_a<int32_t>()).c_str());
    case VarType::Float32: return format_float32(*v.if_a<float>());
    case VarType::Float64: return format_float64(*v.if_a<double>());
    case VarType::Date: return format_date(*v.if_a<Date>());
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
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) raise(ErrorNumber::Overflow);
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
