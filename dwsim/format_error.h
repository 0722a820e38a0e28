#pragma once
// FormatError: a DWSIM file that cannot be read. The message names the file,
// the place (an element path, or the archive) and what is wrong.

#include <stdexcept>
#include <string>

namespace tqmapper::dwsim {

class FormatError : public std::runtime_error {
 public:
  FormatError(std::string file, std::string place, std::string problem);

  const std::string& file() const noexcept { return file_; }
  const std::string& place() const noexcept { return place_; }
  const std::string& problem() const noexcept { return problem_; }

 private:
  std::string file_;
  std::string place_;
  std::string problem_;
};

}  // namespace tqmapper::dwsim
