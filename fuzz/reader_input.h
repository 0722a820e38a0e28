#pragma once
// The byte encoding of the reader fuzzer's inputs, shared by the fuzzer and
// the seed writer. Every byte string is an input: the first byte chooses
//   bits 0-1  how the document reaches the reader (Container)
//   bits 2-3  the unit set of the outputs (si, engineering, us; 3 is si)
//   bit  4    the text report's --all
//   bits 5-7  the text report's width, from kWidths
// and the rest is the document. An empty input is an empty plain document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/units.h"

namespace tqmapper::fuzz {

enum class Container : uint8_t {
  plain,         // the bytes as a .dwxml
  raw_archive,   // the bytes as a .dwxmz, so that mutations reach the zip reader
  stored_zip,    // the bytes as the one entry of a zip archive, stored
  deflated_zip,  // the same, deflated
};

inline constexpr size_t kWidths[8] = {40, 57, 80, 100, 132, 200, 1000, 10000};

struct ReaderInput {
  Container container = Container::plain;
  report::UnitSet units = report::UnitSet::si;
  bool all_rows = false;
  size_t width = 132;
  std::string_view document;
};

inline ReaderInput decode_reader_input(const uint8_t* data, size_t size) {
  ReaderInput input;
  if (size == 0) return input;
  const uint8_t mode = data[0];
  input.container = static_cast<Container>(mode & 3);
  const int units = (mode >> 2) & 3;
  input.units = units == 1 ? report::UnitSet::engineering : units == 2 ? report::UnitSet::us : report::UnitSet::si;
  input.all_rows = (mode & 0x10) != 0;
  input.width = kWidths[mode >> 5];
  input.document = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  return input;
}

// The first byte of an input with these choices.
inline uint8_t reader_mode(Container container, report::UnitSet units, bool all_rows, size_t width_index) {
  const int unit_bits = units == report::UnitSet::engineering ? 1 : units == report::UnitSet::us ? 2 : 0;
  return static_cast<uint8_t>(static_cast<int>(container) | unit_bits << 2 | (all_rows ? 0x10 : 0) |
                              (width_index & 7) << 5);
}

}  // namespace tqmapper::fuzz
