#include "dwsim/unique_tags.h"

#include <unordered_map>
#include <unordered_set>

#include "dwsim/case_fold.h"
#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

std::string folded(std::string_view text) { return fold_case_utf8(text); }

}  // namespace

std::vector<std::string> make_unique_tags(const std::vector<TagRequest>& requests) {
  std::vector<std::string> wanted;
  wanted.reserve(requests.size());
  for (const auto& request : requests) wanted.push_back(request.tag.empty() ? request.id : request.tag);

  // Every tag as written is reserved up front, so a renamed tag never takes
  // the name another object carries in the file.
  std::unordered_set<std::string> written;
  for (const auto& tag : wanted) written.insert(folded(tag));

  // Each tag's next number to try: numbers a tag has used or passed over are
  // never tried again, so a tag written n times costs n tries, not n squared.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> next_number;
  std::vector<std::string> result;
  result.reserve(wanted.size());
  for (const auto& tag : wanted) {
    std::string candidate = tag;
    std::string key = folded(candidate);
    if (taken.count(key) != 0) {
      int& number = next_number.try_emplace(key, 2).first->second;
      for (;; ++number) {
        ++look_up_steps;
        candidate = tag + " (" + std::to_string(number) + ")";
        const std::string candidate_key = folded(candidate);
        if (taken.count(candidate_key) == 0 && written.count(candidate_key) == 0) break;
      }
      ++number;
      key = folded(candidate);
    }
    taken.insert(key);
    result.push_back(std::move(candidate));
  }
  return result;
}

}  // namespace tqmapper::dwsim
