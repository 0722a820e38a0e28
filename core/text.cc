#include "core/text.h"

#include <algorithm>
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

// Calls sink(folded code unit) for each code unit of text, in order.
template <class Sink>
void for_each_folded_unit(TextView text, Sink&& sink) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      sink(static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c));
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

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t finish_hash(uint64_t h) {
  // A final mix so that open addressing on the low bits spreads well.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

}  // namespace

char32_t fold_code_point(char32_t c) noexcept {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  const auto* end = std::end(kFoldTable);
  const auto* it = std::lower_bound(std::begin(kFoldTable), end, c,
                                    [](const FoldPair& p, char32_t v) { return p.from < v; });
  return it != end && it->from == c ? it->to : c;
}

Text fold_case(TextView text) {
  Text folded;
  folded.reserve(text.size());
  for_each_folded_unit(text, [&](char16_t u) { folded.push_back(u); });
  return folded;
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
  uint64_t h = kFnvOffset;
  for_each_folded_unit(text, [&](char16_t u) { h = (h ^ u) * kFnvPrime; });
  return finish_hash(h);
}

uint64_t hash_exact(TextView text) noexcept {
  uint64_t h = kFnvOffset;
  for (char16_t u : text) h = (h ^ u) * kFnvPrime;
  return finish_hash(h);
}

Text text_from_utf8(std::string_view s) {
  Text out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const unsigned char b0 = byte(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      size_t need = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
      if (b0 >= 0xF5) need = 0;
      if (need && i + need <= n) {
        char32_t v = b0 & (0xFF >> (need + 1));
        bool ok = true;
        for (size_t k = 1; k < need; ++k) {
          const unsigned char bk = byte(i + k);
          if ((bk & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (bk & 0x3F);
        }
        const char32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need;
        }
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string utf8_from_text(TextView t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t cp = t[i];
    if (is_high_surrogate(t[i]) && i + 1 < t.size() && is_low_surrogate(t[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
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
  return out;
}

}  // namespace tqmapper
