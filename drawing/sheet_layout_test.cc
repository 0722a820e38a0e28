// A sheet's layout on figures made here: what it weighs grows with the sheet
// however its items lie.

#include "drawing/sheet_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "drawing/svg_drawing.h"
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

// Where the giver leaves lines of different streams on one another, or closer
// than they can be told apart, the drawing marks the stretch, naming them;
// lines that only cross, meet end to end or are one stream's are not marked.
TEST(SheetLayout, MarksWhereLinesOfSeveralStreamsRunOnOneAnother) {
  const struct {
    const char* what;
    std::vector<Point> second;
    size_t marks;
  } cases[] = {
      {"on one another", {{50, 100}, {150, 100}}, 1},
      {"1 unit apart", {{50, 101}, {150, 101}}, 1},
      {"4 units apart", {{50, 104}, {150, 104}}, 0},
      {"crossing", {{100, 50}, {100, 150}}, 0},
      {"end to end", {{200, 100}, {300, 100}}, 0},
      {"meeting for a unit", {{199, 100}, {300, 100}}, 0},
  };
  for (const auto& c : cases) {
    SheetFigure sheet;
    sheet.streams.push_back({"first", false, {{0, 100}, {200, 100}}, {-1e9, -1e9}, ""});
    sheet.streams.push_back({"second", false, c.second, {-1e9, -1e9}, ""});
    const SheetLayout layout = lay_out(sheet);
    ASSERT_EQ(layout.overlaps.size(), c.marks) << c.what;
    if (c.marks == 0) continue;
    const Overlap& overlap = layout.overlaps[0];
    EXPECT_EQ(overlap.count, 2u) << c.what;
    EXPECT_EQ(overlap.streams, (std::vector<size_t>{0, 1})) << c.what;
    EXPECT_NEAR(overlap.box.left, 50, 1e-9) << c.what;
    EXPECT_NEAR(overlap.box.right, 150, 1e-9) << c.what;
  }
  // One stream's legs doubling back on themselves are not marked.
  SheetFigure one;
  one.streams.push_back({"back", false, {{0, 100}, {200, 100}, {200, 120}, {200, 100}, {50, 100}}, {-1e9, -1e9}, ""});
  EXPECT_TRUE(lay_out(one).overlaps.empty());
}

// The mark is drawn over the lines, saying how many streams and which.
TEST(SheetLayout, TheMarkNamesTheStreams) {
  Picture picture;
  picture.sheets.emplace_back();
  for (int k = 0; k < 5; ++k)
    picture.sheets[0].streams.push_back({"s" + std::to_string(k), false, {{0, 100}, {200, 100}}, {-1e9, -1e9}, ""});
  std::ostringstream svg;
  write_svg(picture, svg);
  const std::string text = svg.str();
  EXPECT_NE(text.find("<g class=\"overlaps\"><rect class=\"overlap\""), std::string::npos) << text;
  EXPECT_NE(text.find("<title>5 streams run on one another here: s0, s1, s2 and 2 more</title>"), std::string::npos)
      << text;
  EXPECT_GT(text.find("class=\"overlaps\""), text.rfind("class=\"stream\""));  // over the lines
}

}  // namespace
}  // namespace tqmapper::drawing
