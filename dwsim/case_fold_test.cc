// The format library's case folding is the library's own: a name the reader
// keeps apart must never be one key to the library's containers.

#include "dwsim/case_fold.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace tqmapper::dwsim {
namespace {

TEST(CaseFold, FoldsEveryCodePointAsTheLibrary) {
  size_t differing = 0;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    Text one;
    if (code < 0x10000) {
      one.push_back(static_cast<char16_t>(code));
    } else {
      one.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      one.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    const std::string utf8 = utf8_from_text(one);
    if (fold_case_utf8(utf8) != utf8_from_text(fold_case(one)) && ++differing <= 5)
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(code);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(CaseFold, KeepsBrokenBytes) {
  EXPECT_EQ(fold_case_utf8("AB\xFF\xC3"), "ab\xFF\xC3");
  EXPECT_EQ(fold_case_utf8("\xC3\x89t\xC3\xA9 \xE2\x84\xAA"), "\xC3\xA9t\xC3\xA9 k");
}

}  // namespace
}  // namespace tqmapper::dwsim
