/*
 * Tests the reader interface from both sides: a reader that overrides nothing must give the
 * defaults, and one that overrides a few members must have its own answers reached through a base
 * reference while the rest fall back. SketchReader keeps one flag, set by OpenResultsFile and read
 * by RunName, so the order of those two calls matters in the second test.
 */
#include "reader/itqmapper_reader.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/leak_check.h"
#include "topology/flowsheets.h"

namespace tqmapper {
namespace {

// Only a reader makes an object of the interface class.
static_assert(!std::is_constructible_v<ITQMapperReader>);

// A reader that overrides nothing: each member is the class's own.
class BareReader final : public ITQMapperReader {};

// A reader that answers a few members and leaves the rest to the interface.
class SketchReader final : public ITQMapperReader {
 public:
  const char* class_name() const noexcept override { return "SketchReader"; }
  Bool16 OpenResultsFile(const Text& strFileName, const Text&) override {
    // Assigned on each call, not only set: opening another name after "run.res" turns the flag off
    // again, and RunName goes back to the empty text.
    open_ = strFileName == u"run.res";
    return Bool16::of(open_);
  }
  Text RunName() override { return open_ ? u"CASE-1" : u""; }
  // Builds a new one-sheet list on each call, whether or not a file is open.
  ObjectRef FlowsheetIDs() override {
    auto sheets = make<MapperFlowsheets>();
    sheets->Add(u"MAIN");
    return sheets;
  }
  Ref<MapperStreamGraphic> StreamGraphic(const Text& strStreamID, const Text&) override {
    auto g = make<MapperStreamGraphic>();
    g->Name(strStreamID);
    return g;
  }

 private:
  bool open_ = false;
};

class ReaderTest : public LeakCheckedTest {};

TEST_F(ReaderTest, TheClassItselfAnswersEveryMemberWithTheDefault) {
  Ref<ITQMapperReader> reader = make<BareReader>();
  EXPECT_STREQ(reader->class_name(), "ITQMapperReader");
  // Non-empty arguments, so that the joined text compared at the end would show a member having
  // changed one of them.
  const Text a = u"C:\\runs\\case.res", b = u"HKLM\\Software", c = u"HEATX";
  EXPECT_EQ(reader->OpenResultsFile(a, b), kFalse16);
  EXPECT_EQ(reader->CloseResultsFile(), kFalse16);
  EXPECT_EQ(reader->RunName(), u"");
  EXPECT_EQ(reader->RunDate(), u"");
  EXPECT_EQ(reader->RunDescription(), u"");
  EXPECT_EQ(reader->ScaleFactor(), 0.0);
  struct Case {
    const char* member;
    ObjectRef result;
  } objects[] = {
      {"FlowsheetIDs", reader->FlowsheetIDs()},
      {"SheetConnections", reader->SheetConnections()},
      {"StreamIDs", reader->StreamIDs()},
      {"BlockIDs", reader->BlockIDs()},
      {"ComponentIDs", reader->ComponentIDs()},
      {"ComponentResults", reader->ComponentResults(a)},
      {"StreamResults", reader->StreamResults(a)},
      {"BlockResults", reader->BlockResults(a, b, c)},
      {"Connectivity", reader->Connectivity(a, b, c)},
      {"BlockGraphic", reader->BlockGraphic(a, b, c)},
      {"StreamGraphic", reader->StreamGraphic(a, b)},
  };
  // The two graphic references were converted to ObjectRef in the table, so one loop covers them
  // along with the lists; the member name tells which entry failed.
  for (const auto& o : objects) EXPECT_FALSE(o.result) << o.member;  // none, not an empty object
  EXPECT_EQ(reader->OpenGraphicsFile(a), 0);
  EXPECT_EQ(reader->CloseGraphicsFile(), kFalse16);
  EXPECT_EQ(a + b + c, u"C:\\runs\\case.resHKLM\\SoftwareHEATX");
}

TEST_F(ReaderTest, AConsumerDrivesAReaderThroughTheInterfaceAlone) {
  Ref<ITQMapperReader> reader = make<SketchReader>();
  // This empty text comes from SketchReader's own override, as nothing is open yet; RunDate's
  // below is the interface's default.
  EXPECT_EQ(reader->RunName(), u"");
  EXPECT_EQ(reader->OpenResultsFile(u"run.res", u""), kTrue16);
  EXPECT_EQ(reader->RunName(), u"CASE-1");
  EXPECT_EQ(reader->RunDate(), u"");  // left to the interface
  EXPECT_EQ(reader->OpenGraphicsFile(u"run.gfx"), 0);
  auto sheets = ref_cast<MapperFlowsheets>(reader->FlowsheetIDs());
  // Stops the test here if the cast gave none, before the next line dereferences it.
  ASSERT_TRUE(sheets);
  // Positions count from 1: the only sheet added is item 1.
  EXPECT_EQ(sheets->Item(Variant(1)), u"MAIN");
  EXPECT_EQ(reader->StreamGraphic(u"S1", u"MAIN")->Name(), u"S1");
  EXPECT_FALSE(reader->BlockGraphic(u"B1", u"MIXER", u"MAIN"));
  // Overriding FlowsheetIDs does not affect its neighbours; each member falls back on its own.
  EXPECT_FALSE(reader->SheetConnections());
}

}  // namespace
}  // namespace tqmapper
