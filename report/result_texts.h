#pragma once
// ResultTexts: the UTF-8 texts of a walk's results, which ResultValue views.
// Names, units and components repeat from item to item and are held once
// each; values are kept back to back. A walk of a million results then holds
// some thousand short texts and one run of values, not four million strings.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace tqmapper::report {

// A reader's text in UTF-8. A lone surrogate, which UTF-8 cannot hold, is
// written as the six characters \uDCFE (upper-case hex), as the text report
// shows controls, so that texts apart only by them stay apart in every
// output instead of all becoming U+FFFD.
std::string reader_utf8(TextView text);

class ResultTexts {
 public:
  ResultTexts();
  ResultTexts(const ResultTexts&) = delete;
  ResultTexts& operator=(const ResultTexts&) = delete;

  // `text` in UTF-8 (reader_utf8), held once however often it is asked for.
  std::string_view shared(TextView text);
  // The same, compared first with the text `expected` stands for, and then
  // set to stand for this one: a walk meets the same names in the same order
  // from item to item, so a caller that keeps what it met at each place of a
  // list mostly finds its text without hashing it. Starts as 0.
  std::string_view shared(TextView text, uint32_t& expected);
  // `text` in UTF-8, kept as one more value.
  std::string_view value(TextView text);

 private:
  struct Shared {
    Text key;
    std::string_view utf8;
  };
  static uint64_t hash(TextView text) noexcept;
  // The entry of a text that is not empty, plus one.
  uint32_t entry_of(TextView text);
  std::string_view keep(TextView text);
  void grow_slots();

  std::vector<Shared> shared_;
  std::vector<uint32_t> slots_;  // an index into shared_ plus one, 0 when free
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_end_ = nullptr;
  size_t block_left_ = 0;
};

}  // namespace tqmapper::report
