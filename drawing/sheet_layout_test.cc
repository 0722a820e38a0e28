// A sheet's layout on figures made here: what it weighs grows with the sheet
// however its items lie.

#include "drawing/sheet_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drawing/work_meter.h"

namespace tqmapper::drawing {
namespace {

// `copies` of a heater feeding a valve, each with its feed, product and duty,
// side by side or all on one place.
SheetFigure copies_of_a_small_sheet(int copies, double spread) {
  SheetFigure sheet;
  for (int k = 0; k < copies; ++k) {
    const double dx = spread * (k % 20), dy = spread * (k / 20);
    const std::string n = " #" + std::to_string(1000 + k);  // names of one width
    sheet.blocks.push_back({"H-1" + n, "Heater", {100 + dx, 100 + dy}, 1, 0, false, {100 + dx, 140 + dy}});
    sheet.blocks.push_back({"V-1" + n, "Valve", {220 + dx, 100 + dy}, 0.5, 0, false, {220 + dx, 130 + dy}});
    sheet.streams.push_back({"feed" + n, false, {{20 + dx, 100 + dy}, {80 + dx, 100 + dy}}, {40 + dx, 130 + dy}, ""});
    sheet.streams.push_back({"hot" + n, false, {{120 + dx, 100 + dy}, {210 + dx, 100 + dy}}, {165 + dx, 130 + dy}, ""});
    sheet.streams.push_back({"Q" + n, true, {{100 + dx, 170 + dy}, {100 + dx, 120 + dy}}, {120 + dx, 190 + dy}, "12.50 kW"});
  }
  return sheet;
}

// Copies on one another once made every label's place weigh every copy's
// lines and labels: four times the copies, about four times the work, and
// every label placed.
TEST(SheetLayout, WorkGrowsWithTheSheet) {
  const struct {
    const char* what;
    double spread;
  } cases[] = {{"side by side", 400}, {"stacked on one place", 0}};
  for (const auto& c : cases) {
    const auto steps_for = [&](int copies) {
      const SheetFigure sheet = copies_of_a_small_sheet(copies, c.spread);
      look_up_steps = 0;
      const SheetLayout layout = lay_out(sheet);
      const uint64_t steps = look_up_steps;
      EXPECT_EQ(layout.streams.size(), sheet.streams.size()) << c.what;
      for (const auto& stream : layout.streams) EXPECT_FALSE(stream.label.lines.empty()) << c.what;
      return steps;
    };
    const uint64_t few = steps_for(50), many = steps_for(200);
    EXPECT_LE(many, few * 9 / 2) << c.what << ": " << few << " steps for 50 copies, " << many << " for 200";
  }
}

// A stream in a bundle of lines 12 units apart, whose place under its own box
// (DWSIM's) a block covers: every place beside it at full size touches a line,
// and the label once took the block. It is drawn smaller beside its own line.
TEST(SheetLayout, ACrowdedStreamsLabelIsDrawnSmallerBesideItsLineNotOnABlock) {
  SheetFigure sheet;
  sheet.streams.push_back({"crowded", false, {{0, 100}, {200, 100}}, {100, 130}, ""});
  for (int k = -4; k <= 4; ++k)
    if (k != 0)
      sheet.streams.push_back(
          {"other " + std::to_string(k), false, {{-100, 100.0 + 12 * k}, {300, 100.0 + 12 * k}}, {-1e9, -1e9}, ""});
  sheet.blocks.push_back({"B", "Tank", {100, 150}, 1.5, 0, false, {100, 1e9}});
  const SheetLayout layout = lay_out(sheet);
  const TextBlock& label = layout.streams[0].label;
  ASSERT_EQ(label.lines.size(), 1u);
  EXPECT_LT(label.scale, 1);
  EXPECT_FALSE(label.box.overlaps(layout.blocks[0].box)) << label.box.left << " " << label.box.top;
  EXPECT_LE(std::fabs((label.box.top + label.box.bottom) / 2 - 100), 30);
  for (const auto& other : layout.streams)
    if (&other != &layout.streams[0]) {
      const Point a = other.path.front(), b = other.path.back();
      EXPECT_FALSE(label.box.overlaps(Box{a.x, a.y - 0.6, b.x, b.y + 0.6})) << sheet.streams[other.stream].id;
    }
}

// A path of 80,000 points (a reader may give one) is labelled beside a few
// of its longest segments: four times the points, not four times the places
// weighed.
TEST(SheetLayout, ALongPathsLabelIsWeighedAtAFewPlaces) {
  const auto steps_for = [](int points) {
    SheetFigure sheet;
    StreamFigure stream{"long", false, {}, {-1e9, -1e9}, ""};
    for (int i = 0; i < points; ++i) stream.path.push_back({std::floor((i + 1) / 2.0) * 2, std::floor(i / 2.0) * 2});
    sheet.streams.push_back(stream);
    look_up_steps = 0;
    const SheetLayout layout = lay_out(sheet);
    EXPECT_FALSE(layout.streams[0].label.lines.empty());
    return look_up_steps;
  };
  const uint64_t few = steps_for(20'000), many = steps_for(80'000);
  EXPECT_LE(many, few * 3 / 2) << few << " steps for 20,000 points, " << many << " for 80,000";
}

}  // namespace
}  // namespace tqmapper::drawing
