// DwsimReader walked through ITQMapperReader alone, as a consumer would.

#include "dwsim/dwsim_reader.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text.h"
#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"
#include "dwsim/work_meter.h"
#include "reader/for_each_element.h"
#include "topology/connectivity.h"

namespace tqmapper::dwsim {
namespace {

std::string s(const Text& t) { return utf8_from_text(t); }
Text t(const std::string& utf8) { return text_from_utf8(utf8); }

// The result filed under `name` (and component) in a results collection.
Ref<MapperResult> result(const ObjectRef& results, const std::string& name, const std::string& component = "") {
  // The first match wins, though the walk still runs to its end. With no component given, only a
  // value filed without one matches. Null when nothing matches, so the tests assert on it before
  // reading it.
  Ref<MapperResult> found;
  for_each_element<Collection, MapperResult>(results, [&](MapperResult& r) {
    if (!found && s(r.Name()) == name && s(r.ComponentID()) == component) found = ref_cast<MapperResult>(ObjectRef(&r));
  });
  return found;
}

class SampleReader : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_ = make<DwsimReader>();
    // Both opens name the same file, so these tests run on the model shared by results and
    // graphics, not on a second reading. A failed ASSERT in SetUp keeps the test body from
    // running.
    ASSERT_TRUE(reader_->OpenResultsFile(t(dwsim_test::sample_path()), u"") == kTrue16) << s(reader_->LastError());
    ASSERT_EQ(reader_->OpenGraphicsFile(t(dwsim_test::sample_path())), 1);
  }
  Ref<DwsimReader> reader_;
};

TEST_F(SampleReader, GivesTheRunItsComponentsStreamsAndBlocks) {
  EXPECT_EQ(s(reader_->RunName()), "Methanol flash demo");
  EXPECT_EQ(s(reader_->RunDate()), "2025-01-15T10:30:00.0000000+01:00");
  auto weight = result(reader_->ComponentResults(u"Methanol"), "Molar_Weight");
  ASSERT_TRUE(weight);
  EXPECT_EQ(s(weight->Value()), "32.0419");
  EXPECT_EQ(s(weight->Unit()), "kg/kmol");

  // No phase prefix means the mixture, and 360.0 comes back as "360".
  auto temperature = result(reader_->StreamResults(u"HEATED"), "temperature");
  ASSERT_TRUE(temperature);
  EXPECT_EQ(s(temperature->Value()), "360");
  EXPECT_EQ(s(temperature->Unit()), "K");
  // Prefix and component together pick the methanol share of the vapour phase.
  auto vapour_methanol = result(reader_->StreamResults(u"HEATED"), "Vapor.MolarFlow", "Methanol");
  ASSERT_TRUE(vapour_methanol);
  EXPECT_EQ(s(vapour_methanol->Value()), "30");
  EXPECT_EQ(s(vapour_methanol->Unit()), "mol/s");
  EXPECT_TRUE(result(reader_->StreamResults(u"Q-101"), "EnergyFlow"));

  // Only the unit is pinned here, not the duty's value.
  auto duty = result(reader_->BlockResults(u"H-101", u"", u"Heater"), "DeltaQ");
  ASSERT_TRUE(duty);
  EXPECT_EQ(s(duty->Unit()), "kW");
}

TEST_F(SampleReader, ReportsTheDrumsErrorAndThatItIsNotCalculated) {
  std::set<std::string> errors;
  for_each_element<MapperBlocks, MapperBlock>(reader_->BlockIDs(), [&](MapperBlock& block) {
    // Other blocks are passed over; without a V-101 the set would stay empty and fail the count.
    if (s(block.ID()) != "V-101") return;
    const Variant keys = block.Errors()->Keys();
    for (const Variant& key : *keys.if_array()) errors.insert(s(to_text(key)));
  });
  // One is the message stored in the file, the other comes from the block's calculated flag. The
  // two texts must differ, as a set would merge equal ones.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors.count("Not calculated"), 1u);
}

TEST_F(SampleReader, DrawsBlocksAndStreamsWithTheirPorts) {
  auto connectivity = ref_cast<MapperConnectivity>(reader_->Connectivity(u"H-101", u"Heater", DwsimReader::kFlowsheet));
  ASSERT_TRUE(connectivity);
  // Items count from 1, in the order of the unit's ports: the second is the energy stream going
  // in, the third the way out.
  ASSERT_EQ(connectivity->Count(), 3);
  EXPECT_EQ(s(connectivity->Item(2)->StreamName()), "Q-101");
  EXPECT_EQ(s(connectivity->Item(2)->StreamType()), "ENERGY");
  EXPECT_TRUE(connectivity->Item(2)->DirectIn() == kTrue16);
  EXPECT_TRUE(connectivity->Item(3)->DirectIn() == kFalse16);

  auto heater = reader_->BlockGraphic(u"H-101", u"Heater", DwsimReader::kFlowsheet);
  ASSERT_TRUE(heater);
  EXPECT_EQ(s(heater->Symbol()), "Heater");
  EXPECT_FLOAT_EQ(heater->X(), 140);  // centre of the 40 x 40 box at (120, 100)
  EXPECT_FLOAT_EQ(heater->Y(), 120);
  EXPECT_FLOAT_EQ(heater->ScaleFactor(), 1);
  // The label's place is the drawing's own anchor, unchanged, not an offset from the centre.
  EXPECT_FLOAT_EQ(heater->LabelY(), 160);

  auto feed = reader_->StreamGraphic(u"FEED", DwsimReader::kFlowsheet);
  ASSERT_TRUE(feed);
  // This path has just its two ends; x 120 is the left edge of the heater's box.
  ASSERT_EQ(feed->Count(), 2);
  EXPECT_FLOAT_EQ(feed->Item(2)->X(), 120);  // ends at the heater's inlet

  // An unknown flowsheet, block or stream gives null and throws nothing.
  EXPECT_FALSE(reader_->StreamGraphic(u"FEED", u"Other"));
  EXPECT_FALSE(reader_->BlockGraphic(u"NOPE", u"", DwsimReader::kFlowsheet));
  EXPECT_FALSE(reader_->StreamResults(u"NOPE"));
}

TEST(DwsimReaderOpen, RefusesABadFileWithItsMessage) {
  auto reader = make<DwsimReader>();
  const std::string path = dwsim_test::write_scratch_file("bad.dwxmz", "not a zip");
  EXPECT_TRUE(reader->OpenResultsFile(t(path), u"") == kFalse16);
  EXPECT_NE(s(reader->LastError()).find(path), std::string::npos);
  EXPECT_NE(s(reader->LastError()).find("not a zip archive"), std::string::npos);
  // Nothing of the refused file is left: there are no streams, and the graphics open has no model
  // to share, so it reads the file again and fails by itself.
  EXPECT_FALSE(reader->StreamIDs());
  EXPECT_EQ(reader->OpenGraphicsFile(t(path)), 0);
  EXPECT_FALSE(reader->Connectivity(u"X", u"", DwsimReader::kFlowsheet));
}

// Tags apart only beyond ASCII letter case ("É", "é") are one key to the
// library's containers: made unique, both streams are walked, each with its
// own results (the second used to be filed onto the first, unseen).
TEST(DwsimReaderOpen, KeepsStreamsWhoseTagsDifferInCase) {
  std::string document = dwsim_test::many_objects_document({.pairs = 2});
  // Both tags must be found: replace throws for a position of npos, so the test cannot pass on an
  // unchanged document.
  for (const auto& [from, to] : {std::pair{"<Tag>feed 1</Tag>", "<Tag>\u00C9</Tag>"}, {"<Tag>feed 2</Tag>", "<Tag>\u00E9</Tag>"}})
    document.replace(document.find(from), std::string_view(from).size(), to);
  auto reader = make<DwsimReader>();
  const Text path = t(dwsim_test::write_scratch_file("case.dwxml", document));
  ASSERT_TRUE(reader->OpenResultsFile(path, u"") == kTrue16) << s(reader->LastError());
  std::vector<std::string> ids;
  for_each_element<MapperStreams, MapperStream>(reader->StreamIDs(), [&](MapperStream& stream) { ids.push_back(s(stream.ID())); });
  // File order decides which stream keeps its tag; the second gets the suffix on its own spelling.
  EXPECT_EQ(ids, (std::vector<std::string>{"\u00C9", "\u00E9 (2)"}));
}

// Every shared case walked through the interface gives each stream and block
// of the file, each block's ports and each drawing.
TEST(DwsimReaderCases, WalkEveryStreamAndBlock) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const auto& name : dwsim_test::case_names()) {
    // Read apart from the reader, to give the counts and tags to compare with.
    const Simulation model = read_simulation(dwsim_test::case_path(name));
    auto reader = make<DwsimReader>();
    const Text path = t(dwsim_test::case_path(name));
    ASSERT_TRUE(reader->OpenResultsFile(path, u"") == kTrue16) << s(reader->LastError());
    ASSERT_EQ(reader->OpenGraphicsFile(path), 1);
    size_t streams = 0;
    for_each_element<MapperStreams, MapperStream>(reader->StreamIDs(), [&](MapperStream& stream) {
      // Counted before the ASSERT below, which leaves only this visit of the lambda, so a missing
      // graphic does not also spoil the count.
      ++streams;
      EXPECT_TRUE(reader->StreamResults(stream.ID())) << name;
      auto graphic = reader->StreamGraphic(stream.ID(), DwsimReader::kFlowsheet);
      ASSERT_TRUE(graphic) << name << " " << s(stream.ID());
      EXPECT_GE(graphic->Count(), 2);
    });
    EXPECT_EQ(streams, model.streams.size()) << name;
    size_t blocks = 0;
    for_each_element<MapperBlocks, MapperBlock>(reader->BlockIDs(), [&](MapperBlock& block) {
      const UnitOperation* unit = nullptr;
      for (const auto& candidate : model.unit_operations)
        if (candidate.tag == s(block.ID())) unit = &candidate;
      // An id that is not in the model ends this visit before the count goes up, so it shows in
      // the total after the walk as well.
      ASSERT_NE(unit, nullptr) << name << " " << s(block.ID());
      ++blocks;
      EXPECT_EQ(s(block.BlockType()), unit->type);
      auto ports = ref_cast<MapperConnectivity>(reader->Connectivity(block.ID(), block.BlockType(), DwsimReader::kFlowsheet));
      ASSERT_TRUE(ports);
      EXPECT_EQ(static_cast<size_t>(ports->Count()), unit->ports.size()) << name << " " << unit->tag;
      EXPECT_TRUE(reader->BlockGraphic(block.ID(), block.BlockType(), DwsimReader::kFlowsheet));
    });
    EXPECT_EQ(blocks, model.unit_operations.size()) << name;
  }
}

// Every drawing query is a look-up: for four times the streams and blocks,
// about four times the work.
TEST(DwsimReaderScale, DrawingQueriesGrowWithTheFile) {
  const auto steps_for = [](size_t pairs) {
    const std::string path = dwsim_test::write_scratch_file(
        "many.dwxml", dwsim_test::many_objects_document({pairs, true, false}));
    auto reader = make<DwsimReader>();
    EXPECT_TRUE(reader->OpenResultsFile(t(path), u"") == kTrue16) << s(reader->LastError());
    EXPECT_EQ(reader->OpenGraphicsFile(t(path)), 1);
    // Reset after both opens, so that only the queries are measured. The first StreamGraphic
    // routes all lines of the file, and that work falls inside the measure.
    look_up_steps = 0;
    for (size_t i = 1; i <= pairs; ++i) {
      const std::string n = std::to_string(i);
      const auto graphic = reader->StreamGraphic(t("feed " + n), DwsimReader::kFlowsheet);
      EXPECT_TRUE(graphic && graphic->Count() >= 2) << n;
      EXPECT_TRUE(reader->BlockGraphic(t("valve " + n), u"Valve", DwsimReader::kFlowsheet)) << n;
      EXPECT_TRUE(reader->Connectivity(t("valve " + n), u"Valve", DwsimReader::kFlowsheet)) << n;
    }
    return look_up_steps;
  };
  const uint64_t few = steps_for(2'500);
  const uint64_t many = steps_for(10'000);
  // A counter that stood still would pass the bound below as zero against zero.
  EXPECT_GT(few, 0u);
  // The factor 9 / 2 leaves some room above the 4 of linear growth: 20,000 steps allow 90,000,
  // while quadratic growth would take 16 times as many, 320,000.
  EXPECT_LE(many, few * 9 / 2) << few << " steps for 2,500 streams, " << many << " for 10,000";
}

}  // namespace
}  // namespace tqmapper::dwsim
