/*
 * Folds the letter case of UTF-8 text one code point at a time: decode, look up, encode again.
 * ASCII takes a short path without decoding, and bytes that do not form a valid sequence are
 * copied unchanged. For example, C3 89 decodes to U+00C9, folds to U+00E9 and is written as C3 A9.
 */
#include "dwsim/case_fold.h"

#include <algorithm>
#include <iterator>

namespace tqmapper::dwsim {
namespace {

struct FoldPair {
  char32_t from;
  char32_t to;
};

// Entries must ascend by `from`, because the lookup is a binary search.
constexpr FoldPair kFoldTable[] = {
#include "core/case_fold_table.inc"
};

char32_t fold_code_point(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  const auto* it = std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), c,
                                    [](const FoldPair& pair, char32_t value) { return pair.from < value; });
  // lower_bound gives the first entry not below `c`, so a code point without an entry lands on a
  // neighbour or the end and stays as it is.
  return it != std::end(kFoldTable) && it->from == c ? it->to : c;
}

// The code point of the well-formed sequence at the start of `text` and its
// length, or a length of 0.
char32_t decode(std::string_view text, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // `text` must not be empty.
  const unsigned char lead = byte(0);
  char32_t code = 0;
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return length = 0, 0;
  if (text.size() < length) return length = 0, 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return length = 0, 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length, the least code point that needs that many bytes: E0 80 80 gives 0, below
  // 0x800, and is rejected as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return length = 0, 0;
  return code;
}

void encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string fold_case_utf8(std::string_view utf8) {
  std::string out;
  // Only an estimate, since folding can change the length: the three bytes E2 84 AA become "k".
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto lead = static_cast<unsigned char>(utf8.front());
    if (lead < 0x80) {
      out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead);
      utf8.remove_prefix(1);
      continue;
    }
    size_t length = 0;
    const char32_t code = decode(utf8, length);
    if (length == 0) {
      // Skipping a single byte lets a valid sequence right after the broken one still be folded.
      out += utf8.front();
      utf8.remove_prefix(1);
      continue;
    }
    encode(fold_code_point(code), out);
    utf8.remove_prefix(length);
  }
  return out;
}

}  // namespace tqmapper::dwsim
