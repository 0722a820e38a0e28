#include "dwsim/unique_tags.h"

#include <unordered_set>

namespace tqmapper::dwsim {
namespace {

std::string folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::vector<std::string> make_unique_tags(const std::vector<TagRequest>& requests) {
  std::vector<std::string> wanted;
  wanted.reserve(requests.size());
  for (const auto& request : requests) wanted.push_back(request.tag.empty() ? request.id : request.tag);

  // Every tag as written is reserved up front, so a renamed tag never takes
  // the name another object carries in the file.
  std::unordered_set<std::string> written;
  for (const auto& tag : wanted) written.insert(folded(tag));

  std::unordered_set<std::string> taken;
  std::vector<std::string> result;
  result.reserve(wanted.size());
  for (const auto& tag : wanted) {
    std::string candidate = tag;
    if (taken.count(folded(candidate)) != 0) {
      for (int number = 2;; ++number) {
        candidate = tag + " (" + std::to_string(number) + ")";
        const std::string key = folded(candidate);
        if (taken.count(key) == 0 && written.count(key) == 0) break;
      }
    }
    taken.insert(folded(candidate));
    result.push_back(std::move(candidate));
  }
  return result;
}

}  // namespace tqmapper::dwsim
