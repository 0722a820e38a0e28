// Damaged and oversized archives are refused, naming the archive's damage and
// the entry, before any of their text reaches the parser.

#include "dwsim/document_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "dwsim/format_error.h"
#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"

namespace tqmapper::dwsim {
namespace {

using dwsim_test::make_zip;
using dwsim_test::write_scratch_file;
using dwsim_test::ZipMethod;

constexpr const char* kEntry = "0c1d.xml";
constexpr const char* kDocument =
    "<DWSIM_Simulation_Data><Settings><SimulationName>cold</SimulationName></Settings>"
    "<SimulationObjects><SimulationObject><Name>S1</Name><temperature>253</temperature>"
    "</SimulationObject></SimulationObjects></DWSIM_Simulation_Data>";

uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

void set_u32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where the one entry's header fields are: in its local header (at 0) and in
// the central directory.
struct EntryHeaders {
  size_t central = 0;
  size_t data = 0;  // first byte of the entry's data
  uint32_t packed = 0;
};

EntryHeaders headers_of(const std::string& zip) {
  EntryHeaders headers;
  headers.central = zip.find(std::string("PK\x01\x02", 4));
  EXPECT_NE(headers.central, std::string::npos);
  const size_t name_length = static_cast<unsigned char>(zip[26]) | (static_cast<unsigned char>(zip[27]) << 8);
  const size_t extra_length = static_cast<unsigned char>(zip[28]) | (static_cast<unsigned char>(zip[29]) << 8);
  headers.data = 30 + name_length + extra_length;
  headers.packed = u32_at(zip, 18);
  return headers;
}

// Both copies of a size field: the packed size (csize) or the unpacked one.
void set_size(std::string& zip, bool packed, uint32_t value) {
  const EntryHeaders headers = headers_of(zip);
  set_u32(zip, packed ? 18 : 22, value);
  set_u32(zip, headers.central + (packed ? 20 : 24), value);
}

struct DamageCase {
  const char* name;
  ZipMethod method;
  std::function<void(std::string&)> damage;
  const char* detail;  // besides "the archive is damaged"
};

void PrintTo(const DamageCase& test, std::ostream* out) { *out << test.name; }

class DamagedEntry : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedEntry, IsRefusedNamingTheEntry) {
  const DamageCase& test = GetParam();
  std::string zip = make_zip({{kEntry, kDocument}}, test.method);
  // The same archive undamaged is read: the fault is the damage alone.
  EXPECT_EQ(load_document_text(write_scratch_file("whole.dwxmz", zip)).xml.view(), kDocument);
  test.damage(zip);
  const std::string path = write_scratch_file(std::string(test.name) + ".dwxmz", zip);
  const ReadOutcome outcome = try_read_simulation(path);
  ASSERT_TRUE(outcome.error.has_value()) << "read although damaged";
  const std::string message = outcome.error->what();
  EXPECT_EQ(message.rfind(path + ": zip entry " + kEntry + ": the archive is damaged", 0), 0u) << message;
  EXPECT_NE(message.find(test.detail), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, DamagedEntry,
    ::testing::Values(
        // A stored entry with one digit changed: 253 K read as 953 K unless the CRC is checked.
        DamageCase{"stored_digit_changed", ZipMethod::stored,
                   [](std::string& zip) {
                     const size_t at = zip.find("253");
                     ASSERT_NE(at, std::string::npos);
                     zip[at] = '9';
                   },
                   "CRC error"},
        DamageCase{"deflated_byte_flipped", ZipMethod::deflated,
                   [](std::string& zip) {
                     const EntryHeaders headers = headers_of(zip);
                     zip[headers.data + headers.packed / 2] ^= 0x10;
                   },
                   ""},
        DamageCase{"deflated_entry_cut_short", ZipMethod::deflated,
                   [](std::string& zip) { set_size(zip, true, headers_of(zip).packed / 2); }, ""},
        DamageCase{"stored_entry_cut_short", ZipMethod::stored,
                   [](std::string& zip) { set_size(zip, true, headers_of(zip).packed - 10); }, ""},
        DamageCase{"longer_than_declared", ZipMethod::stored,
                   [](std::string& zip) { set_size(zip, false, headers_of(zip).packed - 10); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackedLimit, FollowsThePackedSizeBetweenItsBounds) {
  constexpr size_t MiB = size_t{1} << 20;
  EXPECT_EQ(unpacked_limit(0), kRatioFreeBytes);
  EXPECT_EQ(unpacked_limit(MiB), kRatioFreeBytes);  // a ratio of 256 is allowed this small
  EXPECT_EQ(unpacked_limit(10 * MiB), 10 * MiB * kMaxPackingRatio);
  EXPECT_EQ(unpacked_limit(100 * MiB), kMaxDocumentBytes);
  EXPECT_EQ(unpacked_limit(SIZE_MAX), kMaxDocumentBytes);
}

// An entry whose header claims 1,000 times its packed size past the free
// allowance is refused before a byte is unpacked, with the limit in the message.
TEST(UnpackedLimit, RefusesAZipBombFromItsHeader) {
  std::string zip = make_zip({{kEntry, std::string(4096, ' ') + kDocument}});
  set_size(zip, false, 300u << 20);
  const std::string path = write_scratch_file("bomb.dwxmz", zip);
  try {
    load_document_text(path);
    FAIL() << "read";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.place(), std::string("zip entry ") + kEntry);
    for (const char* part : {"unpacks to 300 MiB", "past the reader's limit", "4 GiB", "100 times its packed size"})
      EXPECT_NE(error.problem().find(part), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tqmapper::dwsim
