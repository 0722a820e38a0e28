/*
 * Joins file, place and problem into one message, before the strings are moved into their fields.
 */
#include "dwsim/format_error.h"

namespace tqmapper::dwsim {

FormatError::FormatError(std::string file, std::string place, std::string problem)
    : std::runtime_error(file + ": " + place + ": " + problem),
      file_(std::move(file)),
      place_(std::move(place)),
      problem_(std::move(problem)) {}

}  // namespace tqmapper::dwsim
