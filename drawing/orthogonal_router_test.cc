// The router on small scenes: what every path must be (orthogonal, square at
// both ends, clear of the boxes), what it should be (few bends), and that it
// copes with ends it cannot reach cleanly.

#include "drawing/orthogonal_router.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drawing/work_meter.h"

namespace tqmapper::drawing {
namespace {

constexpr Heading kRight = Heading::right, kLeft = Heading::left, kUp = Heading::up, kDown = Heading::down;

Heading direction(Point a, Point b) {
  if (b.x > a.x) return kRight;
  if (b.x < a.x) return kLeft;
  return b.y > a.y ? kDown : kUp;
}

// Orthogonal, from `from` to `to`, leaving along from.facing and arriving
// against to.facing, and clear of every box but through the stubs.
void expect_sound(const std::vector<Point>& path, const LineRequest& line, const std::vector<Box>& boxes,
                  const std::string& what) {
  ASSERT_GE(path.size(), 2u) << what;
  EXPECT_DOUBLE_EQ(path.front().x, line.from.at.x) << what;
  EXPECT_DOUBLE_EQ(path.front().y, line.from.at.y) << what;
  EXPECT_DOUBLE_EQ(path.back().x, line.to.at.x) << what;
  EXPECT_DOUBLE_EQ(path.back().y, line.to.at.y) << what;
  for (size_t i = 1; i < path.size(); ++i)
    EXPECT_TRUE(path[i].x == path[i - 1].x || path[i].y == path[i - 1].y) << what << " segment " << i;
  EXPECT_EQ(direction(path[0], path[1]), line.from.facing) << what;
  EXPECT_EQ(direction(path[path.size() - 2], path.back()), opposite(line.to.facing)) << what;
  for (size_t i = 2; i + 1 < path.size(); ++i)
    for (const Box& box : boxes) EXPECT_FALSE(box.crossed_by(path[i - 1], path[i])) << what << " segment " << i - 1;
}

size_t bends(const std::vector<Point>& path) { return path.size() - 2; }

TEST(OrthogonalRouter, TakesTheStraightLineWhenItIsFree) {
  const LineRequest line{{{0, 50}, kRight, -1}, {{200, 50}, kLeft, -1}, 0};
  const auto paths = route_lines({}, {line});
  expect_sound(paths[0], line, {}, "straight");
  EXPECT_EQ(paths[0].size(), 2u);
}

// Blocks between the ends, an end behind its start, a line back into its own box.
TEST(OrthogonalRouter, GoesAroundBoxesAndMeetsBothEndsSquare) {
  const Box wall{80, 0, 120, 100};
  const Box own{0, 0, 40, 40};
  const struct {
    const char* what;
    std::vector<Box> boxes;
    LineRequest line;
    size_t most_bends;
  } cases[] = {
      {"around a box between the ends", {wall}, {{{0, 50}, kRight, -1}, {{200, 50}, kLeft, -1}, 0}, 4},
      {"end behind the start", {Box{100, 30, 140, 70}, Box{-40, 30, 0, 70}},
       {{{140, 50}, kRight, 0}, {{-40, 50}, kLeft, 1}, 0}, 4},
      {"back into its own box", {own}, {{{40, 20}, kRight, 0}, {{0, 20}, kLeft, 0}, 0}, 4},
      {"out of the top into a side", {own, Box{100, 100, 140, 140}},
       {{{20, 0}, kUp, 0}, {{100, 120}, kLeft, 1}, 0}, 3},
      {"from a nozzle inside the box", {Box{0, 0, 50, 50}, wall},
       {{{5.5, 25}, kLeft, 0}, {{200, 25}, kLeft, -1}, 0}, 6},
  };
  for (const auto& c : cases) {
    const auto paths = route_lines(c.boxes, {c.line});
    expect_sound(paths[0], c.line, c.boxes, c.what);
    EXPECT_LE(bends(paths[0]), c.most_bends) << c.what;
  }
}

TEST(OrthogonalRouter, KeepsItsClearanceFromTheBoxes) {
  const Box wall{80, 0, 120, 100};
  const LineRequest line{{{0, 50}, kRight, -1}, {{200, 50}, kLeft, -1}, 0};
  const auto paths = route_lines({wall}, {line});
  for (size_t i = 1; i < paths[0].size(); ++i)
    EXPECT_FALSE(wall.grown(4.9).crossed_by(paths[0][i - 1], paths[0][i])) << i;
}

// Lines forced past one box edge: no two of different streams end up on one
// another while they can be parted, and none closer than 2 units (read as one
// thick line) where too many run there to part them.
TEST(OrthogonalRouter, NudgesLinesOfDifferentStreamsApart) {
  const std::vector<Box> boxes{{100, 0, 200, 100}};
  for (const int count : {3, 8}) {
    std::vector<LineRequest> lines;
    for (int i = 0; i < count; ++i)
      lines.push_back({{{0, 40.0 + 2 * i}, kRight, -1}, {{300, 40.0 + 2 * i}, kLeft, -1}, i});
    const auto paths = route_lines(boxes, lines);
    for (size_t p = 0; p < paths.size(); ++p) expect_sound(paths[p], lines[p], boxes, "line " + std::to_string(p));
    for (size_t p = 0; p < paths.size(); ++p)
      for (size_t q = p + 1; q < paths.size(); ++q)
        for (size_t i = 1; i < paths[p].size(); ++i)
          for (size_t j = 1; j < paths[q].size(); ++j) {
            const Point a = paths[p][i - 1], b = paths[p][i], c = paths[q][j - 1], d = paths[q][j];
            const bool both_horizontal = a.y == b.y && c.y == d.y;
            const bool both_vertical = a.x == b.x && c.x == d.x;
            const double overlap =
                both_horizontal ? std::min(std::max(a.x, b.x), std::max(c.x, d.x)) - std::max(std::min(a.x, b.x), std::min(c.x, d.x))
                : both_vertical ? std::min(std::max(a.y, b.y), std::max(c.y, d.y)) - std::max(std::min(a.y, b.y), std::min(c.y, d.y))
                                : 0.0;
            if (overlap <= 1e-6) continue;
            const double apart = both_horizontal ? std::fabs(a.y - c.y) : std::fabs(a.x - c.x);
            const std::string what = std::to_string(count) + " lines: " + std::to_string(p) + " and " + std::to_string(q);
            if (count == 3) {
              EXPECT_GT(apart, 1e-6) << what;
            }
            EXPECT_TRUE(apart < 1e-6 || apart >= 2 - 1e-6) << what << " run " << apart << " apart";
          }
  }
}

// Lines whose middle runs fall on coordinates 1 unit apart (the edges of two
// boxes that overlap, say) ran side by side and read as one thick line: they
// are parted as those on one coordinate are.
TEST(OrthogonalRouter, PartsRunsThatLieCloserThanTheLeastSeparation) {
  const std::vector<LineRequest> lines{{{{0, 50}, kRight, -1}, {{300, 80}, kLeft, -1}, 0},
                                       {{{2, 52}, kRight, -1}, {{300, 82}, kLeft, -1}, 1}};
  const auto paths = route_lines({}, lines);
  for (size_t p = 0; p < paths.size(); ++p) expect_sound(paths[p], lines[p], {}, "line " + std::to_string(p));
  ASSERT_EQ(paths[0].size(), 4u);
  ASSERT_EQ(paths[1].size(), 4u);
  EXPECT_GE(std::fabs(paths[0][1].x - paths[1][1].x), 2 - 1e-9) << paths[0][1].x << " " << paths[1][1].x;
}

// Two blocks whose boxes a file puts 1 unit apart, their outlets 1 unit apart:
// past its stub the second line turns away rather than run beside the first
// (it ran 150 units 1 unit off, and read as one thick line).
TEST(OrthogonalRouter, LeavesALineFromANeighboursConnectorAfterItsStub) {
  const std::vector<Box> boxes{{100, 100, 140, 140}, {100, 99, 140, 139}, {450, 100, 490, 140}};
  const struct {
    const char* what;
    LineRequest second;
  } cases[] = {
      {"to the same block", {{{140, 119}, kRight, 1}, {{450, 130}, kLeft, 2}, 1}},
      {"past the first line's end", {{{140, 119}, kRight, 1}, {{600, 119}, kLeft, -1}, 1}},
  };
  for (const auto& c : cases) {
    const std::vector<LineRequest> lines{{{{140, 120}, kRight, 0}, {{450, 110}, kLeft, 2}, 0}, c.second};
    const auto paths = route_lines(boxes, lines);
    for (size_t p = 0; p < paths.size(); ++p) expect_sound(paths[p], lines[p], boxes, c.what);
    double beside = 0;  // the length along which the two run closer than 2 units
    for (size_t i = 1; i < paths[0].size(); ++i)
      for (size_t j = 1; j < paths[1].size(); ++j) {
        const Point a = paths[0][i - 1], b = paths[0][i], e = paths[1][j - 1], f = paths[1][j];
        if (a.y != b.y || e.y != f.y || std::fabs(a.y - e.y) >= 2) continue;
        beside += std::max(0.0, std::min(std::max(a.x, b.x), std::max(e.x, f.x)) - std::max(std::min(a.x, b.x), std::min(e.x, f.x)));
      }
    EXPECT_LE(beside, 10) << c.what;
  }
}

// An end buried in another box still gets a line; nothing is left unrouted.
TEST(OrthogonalRouter, RoutesEvenWhenAnEndIsBuried) {
  const std::vector<Box> boxes{{0, 0, 40, 40}, {30, 10, 90, 30}};
  const LineRequest line{{{40, 20}, kRight, 0}, {{200, 20}, kLeft, -1}, 0};
  const auto paths = route_lines(boxes, {line});
  ASSERT_GE(paths[0].size(), 2u);
  EXPECT_DOUBLE_EQ(paths[0].back().x, 200);
  for (size_t i = 1; i < paths[0].size(); ++i)
    EXPECT_TRUE(paths[0][i].x == paths[0][i - 1].x || paths[0][i].y == paths[0][i - 1].y);
}

// A DWSIM file may give any finite size: a box some 1e75 wide is routed
// around like any other, its far sides sharing the router's outermost keys
// (a conversion of such a coordinate to a key overflowed).
TEST(OrthogonalRouter, RoutesBesideAHugeBox) {
  const std::vector<Box> boxes{{0, 0, 20, 20}, {80, 90, 3.3e75, 130}, {200, 0, 220, 20}};
  const std::vector<LineRequest> lines{{{{20, 10}, kRight, 0}, {{200, 10}, kLeft, 2}, 0},
                                       {{{20, 15}, kRight, 0}, {{80, 110}, kRight, 1}, 1}};
  const auto paths = route_lines(boxes, lines);
  ASSERT_EQ(paths.size(), 2u);
  expect_sound(paths[0], lines[0], boxes, "beside");
  for (const auto& path : paths)
    for (const Point& p : path) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// A small flowsheet: a feed box, a box with a neighbour pushed against it
// (its outlet's stub ends inside the neighbour once boxes grow by the
// clearance), and lines forward, back past them and out of the neighbour.
struct Sheet {
  std::vector<Box> boxes;
  std::vector<LineRequest> lines;
};

void add_tile(Sheet& sheet, double dx, double dy, int group) {
  const int first = static_cast<int>(sheet.boxes.size());
  for (const Box& box : {Box{0, 0, 40, 40}, Box{100, 0, 140, 40}, Box{142, 10, 160, 30}, Box{60, 80, 100, 120}})
    sheet.boxes.push_back({box.left + dx, box.top + dy, box.right + dx, box.bottom + dy});
  const auto end = [&](double x, double y, Heading facing, int box) { return LineEnd{{x + dx, y + dy}, facing, first + box}; };
  sheet.lines.push_back({end(40, 20, kRight, 0), end(100, 20, kLeft, 1), group});
  sheet.lines.push_back({end(140, 20, kRight, 1), end(80, 80, kUp, 3), group + 1});  // its stub is buried
  sheet.lines.push_back({end(60, 100, kLeft, 3), end(20, 0, kUp, 0), group + 2});
  sheet.lines.push_back({end(160, 20, kRight, 2), end(100, 100, kRight, 3), group + 3});
}

// Copies of the sheet side by side, or all on one place: lines with buried
// ends once searched the whole sheet, and copies on one another made every
// look-up walk every copy's runs. Four times the copies, about four times
// the work; every line still meets its ends.
TEST(OrthogonalRouter, WorkGrowsWithTheSheet) {
  const struct {
    const char* what;
    double spread;  // between copies; 0: stacked
  } cases[] = {{"side by side", 300}, {"stacked on one place", 0}};
  for (const auto& c : cases) {
    const auto steps_for = [&](int copies) {
      Sheet sheet;
      for (int k = 0; k < copies; ++k) add_tile(sheet, c.spread * (k % 20), c.spread * (k / 20), 4 * k);
      look_up_steps = 0;
      const auto paths = route_lines(sheet.boxes, sheet.lines);
      const uint64_t steps = look_up_steps;
      for (size_t p = 0; p < paths.size(); ++p) {
        EXPECT_GE(paths[p].size(), 2u) << c.what << " line " << p;
        EXPECT_DOUBLE_EQ(paths[p].front().x, sheet.lines[p].from.at.x) << c.what << " line " << p;
        EXPECT_DOUBLE_EQ(paths[p].back().y, sheet.lines[p].to.at.y) << c.what << " line " << p;
      }
      return steps;
    };
    const uint64_t few = steps_for(50), many = steps_for(200);
    EXPECT_LE(many, few * 9 / 2) << c.what << ": " << few << " steps for 50 copies, " << many << " for 200";
  }
}

TEST(Simplified, DropsRepeatsAndStraightRunsButKeepsTurnsBack) {
  const auto path = simplified({{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 2}});
  ASSERT_EQ(path.size(), 4u);
  EXPECT_DOUBLE_EQ(path[1].x, 10);
  EXPECT_DOUBLE_EQ(path[3].y, 2);
}

}  // namespace
}  // namespace tqmapper::drawing
