#pragma once
// Making the tags of a file's objects unique.
//
// DWSIM lets two objects carry the same tag. Readers identify streams and
// blocks by tag, so each tag must name one object. Rule: tags are compared
// ignoring letter case as the library's containers compare keys (case_fold.h:
// "É" and "é" are one tag, and so are "K" and the Kelvin sign); the first
// object (in file order) keeps its tag; each later one gets " (2)", " (3)",
// ... appended, the smallest number that gives a tag used by no other object.
// An empty tag becomes the object's id.

#include <string>
#include <vector>

namespace tqmapper::dwsim {

struct TagRequest {
  std::string tag;  // as written
  std::string id;   // the object's DWSIM name, used when the tag is empty
};

// Returns one unique tag per request, in the same order.
std::vector<std::string> make_unique_tags(const std::vector<TagRequest>& requests);

}  // namespace tqmapper::dwsim
