// The library's conversions are the runtime's for en-US whatever locale the
// host process has set: here a German one, whose decimal separator is a comma.
// The test's build makes that locale (LOCPATH names where).
#include <gtest/gtest.h>

#include <clocale>

#include "binding/dispatch.h"
#include "binding/library.h"
#include "core/leak_check.h"

namespace tqmapper::binding {
namespace {

class CommaDecimalLocaleTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale: LOCPATH must name the test's";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    LeakCheckedTest::TearDown();
  }
  static Variant get(const ObjectRef& target, const char16_t* name, VariantArray args = {}) {
    CallResult r = call(target, name, kMethod | kPropertyGet, args);
    EXPECT_TRUE(r.ok()) << utf8_from_text(name) << " status " << std::hex << r.status;
    return r.value;
  }
};

TEST_F(CommaDecimalLocaleTest, ConversionsStayEnUs) {
  EXPECT_EQ(to_text(Variant(25.5)), u"25.5");
  EXPECT_EQ(to_text(Variant(2.5e-7f)), u"2.5E-07");
  EXPECT_EQ(to_float64(Variant(u"2.5")), 2.5);
  EXPECT_EQ(to_float64(Variant(u"1,5")), 15);  // a thousands separator in en-US
  EXPECT_EQ(to_float32(Variant(u"-0.125")), -0.125f);
  EXPECT_EQ(to_int16(Variant(u"2.5")), 2);

  // Through the dispatcher and a member: a Float64 for a Text parameter, a
  // number as a unit, a text for a Float32 property.
  ObjectRef stream = create(u"MapperStream");
  ObjectRef result = to_object(get(stream, u"Add", {Variant(u"TEMP"), Variant(25.5), Variant(1.25)}));
  EXPECT_EQ(to_text(get(result, u"Value")), u"25.5");
  EXPECT_EQ(to_text(get(result, u"Unit")), u"1.25");
  ObjectRef graphic = create(u"MapperBlockGraphic");
  VariantArray x{Variant(u"2.5")};
  ASSERT_TRUE(call(graphic, u"X", kPropertyPut, x).ok());
  EXPECT_EQ(*get(graphic, u"X").if_a<float>(), 2.5f);
}

}  // namespace
}  // namespace tqmapper::binding
