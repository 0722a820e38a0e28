/*
 * Checks the binding's member tables and identifiers against values written out by hand, so that a
 * moved row, a changed property kind or a shifted number fails a test. The first test walks
 * classes() in step with kExpectedMembers, turns each table into text with describe() and compares
 * the strings. The second checks rules inside each table, such as how the write slot of a property
 * matches its read slot. The third gathers the identifiers of the library, its classes and their
 * interfaces into one set to show that none repeats.
 */
#include "binding/member_table.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "binding/library.h"

namespace tqmapper::binding {
namespace {

// Every class of the library: slot count and members in slot order, P a
// read-write property (two slots), R a read-only property, M a method.
constexpr const char* kExpectedMembers[][3] = {
    {"MapperResult", "8", "Name P 0x68030003; Value P 0x68030002; Unit P 0x68030001; ComponentID P 0x68030000"},
    {"MapperComponent", "8",
     "Add M 0x60030004; ID P 0x68030003; Alias P 0x68030002; DisplayName P 0x68030001; Results R 0x68030000"},
    {"MapperComponents", "5",
     "Add M 0x60030000; Count M 0x60030001; Delete M 0x60030002; Item M 0x60030003; NewEnum M -4"},
    {"MapperStream", "9",
     "Add M 0x60030003; Count M 0x60030004; Delete M 0x60030005; Item M 0x60030006; ID P 0x68030002; Results R "
     "0x68030001; DisplayName P 0x68030000"},
    {"MapperStreams", "5",
     "Add M 0x60030000; Count M 0x60030001; Delete M 0x60030002; Item M 0x60030003; NewEnum M -4"},
    {"MapperBlocks", "5",
     "Add M 0x60030000; Count M 0x60030001; Delete M 0x60030002; Item M 0x60030003; NewEnum M -4"},
    {"MapperBlock", "15",
     "Add M 0x60030006; Count M 0x60030007; Delete M 0x60030008; Item M 0x60030009; AddError M 0x6003000A; ID P "
     "0x68030005; SubID P 0x68030004; BlockType P 0x68030003; Results R 0x68030002; DisplayName P 0x68030001; "
     "Errors R 0x68030000"},
    {"ITQMapperReader", "19",
     "OpenResultsFile M 0x60030000; CloseResultsFile M 0x60030001; RunName M 0x60030002; RunDate M 0x60030003; "
     "RunDescription M 0x60030004; ScaleFactor M 0x60030005; FlowsheetIDs M 0x60030006; SheetConnections M "
     "0x60030007; StreamIDs M 0x60030008; BlockIDs M 0x60030009; ComponentIDs M 0x6003000A; ComponentResults M "
     "0x6003000B; StreamResults M 0x6003000C; BlockResults M 0x6003000D; OpenGraphicsFile M 0x6003000E; "
     "CloseGraphicsFile M 0x6003000F; Connectivity M 0x60030010; BlockGraphic M 0x60030011; StreamGraphic M "
     "0x60030012"},
    {"MapperPort", "8", "StreamName P 0x68030003; StreamType P 0x68030002; DirectIn P 0x68030001; PortName P 0x68030000"},
    {"MapperConnectivity", "9",
     "OID P 0x68030001; BlockName P 0x68030000; Add M 0x60030002; Count M 0x60030003; Delete M 0x60030004; Item M "
     "0x60030005; NewEnum M -4"},
    {"MapperBlockGraphic", "20",
     "OID P 0x68030009; Name P 0x68030008; Symbol P 0x68030007; X P 0x68030006; Y P 0x68030005; ScaleFactor P "
     "0x68030004; Rotate P 0x68030003; Reflect P 0x68030002; LabelX P 0x68030001; LabelY P 0x68030000"},
    {"MapperStreamGraphic", "13",
     "OID P 0x68030003; Name P 0x68030002; Add M 0x60030004; Count M 0x60030005; Delete M 0x60030006; Item M "
     "0x60030007; LabelX P 0x68030001; LabelY P 0x68030000; NewEnum M -4"},
    {"MapperPoint", "4", "X P 0x68030001; Y P 0x68030000"},
    {"MapperFlowsheets", "5",
     "Add M 0x60030000; Count M 0x60030001; Delete M 0x60030002; Item M 0x60030003; NewEnum M -4"},
    {"MapperSheetConnection", "6", "StreamID1 P 0x68030002; StreamID2 P 0x68030001; Direction P 0x68030000"},
    {"MapperSheetConnections", "5",
     "Add M 0x60030000; Count M 0x60030001; Delete M 0x60030002; Item M 0x60030003; NewEnum M -4"},
};

// Folds slots into entries: a read slot followed directly by a write slot with the same dispid
// becomes one P, and a read slot without one becomes R. MapperResult's eight slots therefore give
// four entries. This relies on the read standing directly before its write.
std::string describe(const ClassTable& table) {
  std::ostringstream out;
  for (size_t i = 0; i < table.members.size(); ++i) {
    const Member& m = table.members[i];
    // The i > 0 test has to come before members[i - 1] is read, since the first slot has no
    // predecessor.
    const bool is_write_of_previous = m.kind == kPropertyPut && i > 0 && table.members[i - 1].dispid == m.dispid;
    if (is_write_of_previous) continue;
    // Looks one slot ahead, with the bound tested first so that the last member never reads past
    // the end.
    const bool has_write = i + 1 < table.members.size() && table.members[i + 1].kind == kPropertyPut &&
                           table.members[i + 1].dispid == m.dispid;
    const char* kind = m.kind == kMethod ? "M" : has_write ? "P" : "R";
    if (out.tellp() > 0) out << "; ";
    out << m.name << ' ' << kind << ' ';
    // Negative identifiers such as -4 are printed in decimal, because std::hex would show their
    // two's complement bits. std::dec in the other branch undoes the sticky std::hex, so a NewEnum
    // that follows a hex entry still prints as -4.
    if (m.dispid < 0)
      out << m.dispid;
    else
      out << "0x" << std::uppercase << std::hex << m.dispid << std::dec;
  }
  return out.str();
}

// Rows are paired with classes by index, so the order of classes() is checked too.
TEST(MemberTables, HoldEveryMemberInSlotOrderWithItsIdentifier) {
  const auto& all = classes();
  // ASSERT rather than EXPECT: with unequal sizes the loop below could index past the end of
  // kExpectedMembers.
  ASSERT_EQ(all.size(), std::size(kExpectedMembers));
  for (size_t i = 0; i < all.size(); ++i) {
    const ClassTable& table = all[i].members();
    EXPECT_STREQ(all[i].name, kExpectedMembers[i][0]);
    EXPECT_STREQ(table.name, all[i].name);
    // The slot count is compared as text because the expected table holds only strings. It is
    // checked apart from describe(), which hides how many slots an entry takes.
    EXPECT_EQ(std::to_string(table.members.size()), kExpectedMembers[i][1]) << table.name;
    EXPECT_EQ(describe(table), kExpectedMembers[i][2]) << table.name;
  }
}

TEST(MemberTables, NoIdentifierZeroAndPropertiesShareOneIdentifier) {
  for (const ClassTable* table : library_tables()) {
    // Keyed by dispid and kind together, so the read and write of one property may share a number
    // while two methods may not.
    std::set<std::pair<int32_t, int>> seen;
    for (const Member& m : table->members) {
      EXPECT_NE(m.dispid, 0) << table->name << "." << m.name;
      EXPECT_TRUE(m.entry) << table->name << "." << m.name;
      EXPECT_TRUE(seen.emplace(m.dispid, m.kind).second) << table->name << "." << m.name;
      if (m.kind == kPropertyPut) {
        // Each write slot needs a read slot under the same dispid, with the same name and with a
        // result type equal to the type written. The ASSERT on read ends the test before a null
        // pointer is dereferenced.
        const Member* read = table->find(m.dispid, kPropertyGet);
        ASSERT_TRUE(read) << table->name << "." << m.name;
        EXPECT_STREQ(read->name, m.name);
        // Exactly one parameter, the new value, which also makes the params[0] below valid.
        ASSERT_EQ(m.params.size(), 1u);
        EXPECT_EQ(m.params[0].type, read->result) << table->name << "." << m.name;
      }
    }
  }
}

TEST(LibraryIdentity, IdentifiersAreFixedDistinctAndNeverZero) {
  // Starts with the library's own identifier, so a class or interface that reused it would fail
  // the insert below.
  std::set<std::string> guids{library().library_id.to_string()};
  EXPECT_FALSE(library().library_id.is_zero());
  int creatable = 0;
  for (const ClassEntry& entry : classes()) {
    EXPECT_FALSE(entry.class_id.is_zero()) << entry.name;
    EXPECT_FALSE(entry.interface_id.is_zero()) << entry.name;
    EXPECT_TRUE(guids.insert(entry.class_id.to_string()).second) << entry.name;
    EXPECT_TRUE(guids.insert(entry.interface_id.to_string()).second) << entry.name;
    // Adds 1 for a creatable class and 0 for any other.
    creatable += entry.creatable;
  }
  // One library identifier plus a class and an interface identifier for each of 16 classes: 1 + 2
  // * 16 = 33.
  EXPECT_EQ(guids.size(), 33u);
  EXPECT_EQ(creatable, 15);
  // The one class that cannot be created, which is why the count above is 15 and not 16.
  EXPECT_FALSE(class_named("ITQMapperReader")->creatable);
  EXPECT_EQ(library().library_id.to_string(), "9DD645E8-E718-4C3D-B9D9-A740055E8E66");
  Guid parsed;
  // Braces and lower-case digits are accepted and give the same value as the bare upper-case form.
  // The comparison comes before the failing parses, which are handed the same variable.
  ASSERT_TRUE(Guid::parse(u"{9dd645e8-e718-4c3d-b9d9-a740055e8e66}", parsed));
  EXPECT_EQ(parsed, library().library_id);
  // One digit short: the last group has 11 digits instead of 12.
  EXPECT_FALSE(Guid::parse(u"9DD645E8-E718-4C3D-B9D9-A740055E8E6", parsed));
  // The right length, but an x stands where the first hyphen belongs.
  EXPECT_FALSE(Guid::parse(u"9DD645E8xE718-4C3D-B9D9-A740055E8E66", parsed));
}

}  // namespace
}  // namespace tqmapper::binding
