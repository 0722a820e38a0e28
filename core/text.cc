#include "core/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace tqmapper {
namespace {

struct FoldPair {
  char32_t from;
  char32_t to;
};

constexpr FoldPair kFoldTable[] = {
#include "core/case_fold_table.inc"
};

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at text[i]: a surrogate pair counts as one, a lone surrogate as itself.
char32_t code_point_at(TextView text, size_t i, size_t& width) {
  const char16_t c = text[i];
  if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
    width = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
  }
  width = 1;
  return c;
}

// An ASCII unit folded: A-Z to a-z.
constexpr char16_t fold_ascii_unit(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// Calls sink(folded code unit) for each code unit of text, in order.
template <class Sink>
void for_each_folded_unit(TextView text, Sink&& sink) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      sink(fold_ascii_unit(c));
    } else if (is_high_surrogate(c) && i + 1 < n && is_low_surrogate(text[i + 1])) {
      char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      cp = fold_code_point(cp) - 0x10000;
      sink(static_cast<char16_t>(0xD800 + (cp >> 10)));
      sink(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      ++i;
    } else {
      sink(static_cast<char16_t>(fold_code_point(c)));
    }
  }
}

constexpr uint64_t kHashSeed = 0xcbf29ce484222325ull;
constexpr uint64_t kHashMultiplier = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kNonAsciiLanes = 0xFF80FF80FF80FF80ull;

// Four code units at once, lane i in bits 16i to 16i+15.
uint64_t load_word(const char16_t* units) noexcept {
  uint64_t word;
  std::memcpy(&word, units, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = (word >> 48) | ((word >> 16) & 0xFFFF0000ull) | ((word << 16) & 0xFFFF00000000ull) | (word << 48);
  return word;
}

void store_word(char16_t* units, uint64_t word) noexcept {
  for (int lane = 0; lane < 4; ++lane) units[lane] = static_cast<char16_t>(word >> (16 * lane));
}

// Folds four ASCII code units: A-Z gain 0x20, everything else stays.
uint64_t fold_ascii_word(uint64_t word) noexcept {
  const uint64_t from_a = word + 0x003F003F003F003Full;  // lane >= 'A' sets bit 7
  const uint64_t past_z = word + 0x0025002500250025ull;  // lane > 'Z' sets bit 7
  return word | (((from_a & ~past_z) & 0x0080008000800080ull) >> 2);
}

// Hashes code units four at a time; feeding four units one by one gives what
// one word gives, so the folding and the exact hash agree on equal units.
class WordHasher {
 public:
  explicit WordHasher(size_t length) noexcept : hash_(kHashSeed ^ (length * kHashMultiplier)) {}
  bool at_word_start() const noexcept { return filled_ == 0; }
  void word(uint64_t w) noexcept {
    hash_ = (hash_ ^ w) * kHashMultiplier;
    hash_ ^= hash_ >> 29;
  }
  void unit(char16_t u) noexcept {
    pending_ |= uint64_t(u) << (16 * filled_);
    if (++filled_ == 4) {
      word(pending_);
      pending_ = 0;
      filled_ = 0;
    }
  }
  uint64_t finish() noexcept {
    if (filled_) word(pending_);
    // A final mix so that open addressing on the low bits spreads well.
    uint64_t h = hash_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }

 private:
  uint64_t hash_;
  uint64_t pending_ = 0;
  int filled_ = 0;
};

// Calls word(folded four units) where four ASCII units start a word, else
// unit(folded unit) per unit: the same units for_each_folded_unit gives.
template <class Words, class Units>
void for_each_folded_word(TextView text, Words&& word, Units&& unit) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 4 <= n) {
      const uint64_t w = load_word(text.data() + i);
      if ((w & kNonAsciiLanes) == 0 && word(fold_ascii_word(w))) {
        i += 4;
        continue;
      }
    }
    const char16_t c = text[i];
    if (c < 0x80) {  // the tail of an ASCII text, without a call per unit
      unit(fold_ascii_unit(c));
      ++i;
    } else if (is_high_surrogate(c) && i + 1 < n && is_low_surrogate(text[i + 1])) {
      for_each_folded_unit(text.substr(i, 2), unit);
      i += 2;
    } else {
      for_each_folded_unit(text.substr(i, 1), unit);
      ++i;
    }
  }
}

}  // namespace

char32_t fold_code_point(char32_t c) noexcept {
  if (c < 0x80) return fold_ascii_unit(static_cast<char16_t>(c));
  const auto* end = std::end(kFoldTable);
  const auto* it = std::lower_bound(std::begin(kFoldTable), end, c,
                                    [](const FoldPair& p, char32_t v) { return p.from < v; });
  return it != end && it->from == c ? it->to : c;
}

void fold_case_into(TextView text, char16_t* out) noexcept {
  char16_t* at = out;
  for_each_folded_word(
      text,
      [&](uint64_t w) {
        store_word(at, w);
        at += 4;
        return true;
      },
      [&](char16_t u) { *at++ = u; });
}

Text fold_case(TextView text) {
  Text folded(text.size(), u'\0');
  fold_case_into(text, folded.data());
  return folded;
}

bool equals_folded(TextView folded, TextView text) noexcept {
  if (folded.size() != text.size()) return false;
  const char16_t* at = folded.data();
  bool equal = true;
  for_each_folded_word(
      text,
      [&](uint64_t w) {
        equal = equal && load_word(at) == w;
        at += 4;
        return true;
      },
      [&](char16_t u) { equal = equal && *at++ == u; });
  return equal;
}

bool equal_ignoring_case(TextView a, TextView b) noexcept {
  if (a.size() != b.size()) return false;
  size_t k = 0;
  while (k < a.size()) {
    size_t width_a = 1, width_b = 1;
    const char32_t ca = code_point_at(a, k, width_a), cb = code_point_at(b, k, width_b);
    if (width_a != width_b || fold_code_point(ca) != fold_code_point(cb)) return false;
    k += width_a;
  }
  return true;
}

uint64_t hash_ignoring_case(TextView text) noexcept {
  WordHasher hasher(text.size());
  for_each_folded_word(
      text,
      [&](uint64_t w) {
        if (!hasher.at_word_start()) return false;
        hasher.word(w);
        return true;
      },
      [&](char16_t u) { hasher.unit(u); });
  return hasher.finish();
}

uint64_t hash_exact(TextView text) noexcept {
  WordHasher hasher(text.size());
  size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) hasher.word(load_word(text.data() + i));
  for (; i < text.size(); ++i) hasher.unit(text[i]);
  return hasher.finish();
}

Text text_from_utf8(std::string_view s) {
  // The leading ASCII run (most texts whole) widened in one pass.
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  Text out(i, u'\0');
  for (size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(s[k]);
  if (i == n) return out;
  out.reserve(n);
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const unsigned char b0 = byte(i++);
    if (b0 < 0x80) {
      out.push_back(b0);
      continue;
    }
    // A malformed sequence gives one U+FFFD per maximal subpart, as the Unicode
    // standard recommends: the bytes that begin a well-formed sequence and stop
    // short of it count once; the byte that breaks it starts anew.
    const size_t need = b0 >= 0xC2 && b0 <= 0xDF ? 1 : b0 >= 0xE0 && b0 <= 0xEF ? 2 : b0 >= 0xF0 && b0 <= 0xF4 ? 3 : 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
    char32_t cp = b0 & (0x3F >> need);
    size_t taken = 0;
    for (; taken < need && i < n; ++taken, ++i) {
      const unsigned char b = byte(i);
      if (b < (taken == 0 ? low : 0x80) || b > (taken == 0 ? high : 0xBF)) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (need == 0 || taken < need) {
      out.push_back(0xFFFD);
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf8_from_text(TextView t) {
  // The leading ASCII run (most texts whole) narrowed in one pass.
  size_t ascii = 0;
  while (ascii < t.size() && t[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (size_t k = 0; k < ascii; ++k) out[k] = static_cast<char>(t[k]);
  if (ascii == t.size()) return out;
  out.reserve(t.size() + (t.size() - ascii) * 2);
  for (size_t i = ascii; i < t.size(); ++i) {
    char32_t cp = t[i];
    if (is_high_surrogate(t[i]) && i + 1 < t.size() && is_low_surrogate(t[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tqmapper
