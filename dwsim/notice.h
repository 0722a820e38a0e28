#pragma once
// Notice: something a reader should know about a file that was still read,
// e.g. a duplicate tag that was renamed.

#include <string>

namespace tqmapper::dwsim {

struct Notice {
  std::string place;    // element path inside the document
  std::string message;  // what happened
};

}  // namespace tqmapper::dwsim
