#include "dwsim/unique_tags.h"

#include <gtest/gtest.h>

#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

std::vector<std::string> unique(const std::vector<std::string>& tags) {
  std::vector<TagRequest> requests;
  for (size_t i = 0; i < tags.size(); ++i) requests.push_back({tags[i], "ID" + std::to_string(i)});
  return make_unique_tags(requests);
}

TEST(UniqueTags, FollowTheDocumentedRule) {
  const struct {
    std::vector<std::string> written;
    std::vector<std::string> unique;
  } cases[] = {
      {{"A", "B"}, {"A", "B"}},
      {{"A", "A", "A"}, {"A", "A (2)", "A (3)"}},
      {{"Feed", "FEED"}, {"Feed", "FEED (2)"}},              // letter case does not tell tags apart
      {{"\u00C9", "\u00E9"}, {"\u00C9", "\u00E9 (2)"}},      // ... beyond ASCII, as the library's keys
      {{"K-1", "\u212A-1"}, {"K-1", "\u212A-1 (2)"}},          // the Kelvin sign folds to k
      {{"\u00DF", "SS"}, {"\u00DF", "SS"}},                    // simple folding: no letter becomes two
      {{"A", "A", "A (2)"}, {"A", "A (3)", "A (2)"}},        // a tag written in the file is never taken
      {{"", "x", ""}, {"ID0", "x", "ID2"}},                   // no tag: the object's id
      {{"ID1", ""}, {"ID1", "ID1 (2)"}},                      // ... made unique like any other
  };
  for (const auto& c : cases) EXPECT_EQ(unique(c.written), c.unique);
}

// One tag written n times costs some n tries, not n squared; tags written in
// the file with a number are still passed over.
TEST(UniqueTags, EachNumberIsTriedOnce) {
  std::vector<std::string> tags(40'000, "Feed");
  tags.push_back("feed (7)");
  look_up_steps = 0;
  const std::vector<std::string> made = unique(tags);
  EXPECT_LE(look_up_steps, tags.size() + 1);
  EXPECT_EQ(made[5], "Feed (6)");
  EXPECT_EQ(made[6], "Feed (8)");
  EXPECT_EQ(made[39'999], "Feed (40001)");
  EXPECT_EQ(made.back(), "feed (7)");
}

}  // namespace
}  // namespace tqmapper::dwsim
