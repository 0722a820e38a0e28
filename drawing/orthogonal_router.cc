#include "drawing/orthogonal_router.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "drawing/work_meter.h"

namespace tqmapper::drawing {
namespace {

constexpr double kEps = 1e-6;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A search over more graph nodes than this is not tried (about 150 MB).
constexpr size_t kMostNodes = 3'000'000;

// `value` as a whole number within ±limit (NaN as 0): far-off coordinates
// share the outermost keys and cells rather than overflow the conversion.
int64_t bounded_whole(double value, double limit) {
  return std::isnan(value) ? 0 : static_cast<int64_t>(std::clamp(value, -limit, limit));
}

bool same(double a, double b) { return std::fabs(a - b) <= kEps; }
bool same(Point a, Point b) { return same(a.x, b.x) && same(a.y, b.y); }
bool horizontal(Heading heading) { return heading == Heading::right || heading == Heading::left; }

Point step(Point point, Heading heading, double distance) {
  switch (heading) {
    case Heading::right: return {point.x + distance, point.y};
    case Heading::left: return {point.x - distance, point.y};
    case Heading::down: return {point.x, point.y + distance};
    case Heading::up: return {point.x, point.y - distance};
  }
  return point;
}

// How far a ray from `from` along `heading` runs before it enters `box`
// (0 when it starts inside, infinity when it misses).
double distance_to(const Box& box, Point from, Heading heading) {
  if (box.holds(from)) return 0;
  const bool across = horizontal(heading) ? from.y > box.top + kEps && from.y < box.bottom - kEps
                                          : from.x > box.left + kEps && from.x < box.right - kEps;
  if (!across) return kInfinity;
  double distance = kInfinity;
  switch (heading) {
    case Heading::right: distance = box.left - from.x; break;
    case Heading::left: distance = from.x - box.right; break;
    case Heading::down: distance = box.top - from.y; break;
    case Heading::up: distance = from.y - box.bottom; break;
  }
  return distance >= -kEps ? std::max(distance, 0.0) : kInfinity;
}

// How far a ray from `from` inside `box` runs before it leaves it (0 outside).
double distance_out_of(const Box& box, Point from, Heading heading) {
  const bool inside = from.x >= box.left - kEps && from.x <= box.right + kEps && from.y >= box.top - kEps &&
                      from.y <= box.bottom + kEps;
  if (!inside) return 0;
  switch (heading) {
    case Heading::right: return box.right - from.x;
    case Heading::left: return from.x - box.left;
    case Heading::down: return box.bottom - from.y;
    case Heading::up: return from.y - box.top;
  }
  return 0;
}

// A box by its exact coordinates, to find boxes lying on one another.
struct BoxKey {
  double left, top, right, bottom;

  static BoxKey of(const Box& box) { return {box.left, box.top, box.right, box.bottom}; }
  bool operator==(const BoxKey&) const = default;
  struct Hash {
    size_t operator()(const BoxKey& key) const {
      size_t hash = 0;
      for (double v : {key.left, key.top, key.right, key.bottom})
        hash = hash * 1'000'003 ^ std::hash<double>{}(v);
      return hash;
    }
  };
};

// Runs already taken by lines, by the coordinate of their line and by stretches
// of it, so that later lines pay for running along them. A line of a long train
// of blocks shares its coordinate with the whole train: it looks only at the
// stretch where it is. Runs lying exactly on one another (copies of one
// flowsheet stacked on one place) are kept once with their count, so that a
// look-up weighs what lies there, not how many lines do.
class Occupancy {
 public:
  // The runs on one row or column.
  struct Line;

  void add(const std::vector<Point>& path, int group) {
    for (size_t i = 1; i < path.size(); ++i) {
      const Point a = path[i - 1], b = path[i];
      if (same(a.y, b.y)) add(a.y, true, std::min(a.x, b.x), std::max(a.x, b.x), group);
      else if (same(a.x, b.x)) add(a.x, false, std::min(a.y, b.y), std::max(a.y, b.y), group);
    }
  }
  void add_run(Point a, Point b, int group) { add({a, b}, group); }
  // The runs on the line at `at`, or null where none runs: a search over a
  // graph finds each of its rows and columns once, not at every step.
  const Line* line_at(double at, bool is_horizontal) const {
    const auto found = lines_.find(key(at, is_horizontal));
    return found == lines_.end() ? nullptr : &found->second;
  }
  // The lines of runs closer than `within` to the line at `at` but not on it:
  // runs there read as one thick line with a run on `at`.
  void lines_near(double at, bool is_horizontal, double within, std::vector<const Line*>& out) const {
    const int64_t exact = key(at, is_horizontal);
    const int64_t last = key(at + within, is_horizontal);
    for (auto it = lines_.upper_bound(key(at - within, is_horizontal)); it != lines_.end() && it->first < last; ++it) {
      ++look_up_steps;
      if (it->first != exact && (it->first & 1) == (exact & 1)) out.push_back(&it->second);
    }
  }
  // Whether a line of another group runs through or ends at `p`; `row` and
  // `column` are line_at(p.y, true) and line_at(p.x, false).
  bool touches(Point p, const Line* row, const Line* column, int group) const {
    for (const auto& [found, along_line] : {std::pair{row, p.x}, std::pair{column, p.y}}) {
      if (found == nullptr) continue;
      const Line& line = *found;
      const double along = along_line;  // clang 14 captures no structured binding
      const auto touching = [&](const Span& span) {
        ++look_up_steps;
        return along >= span.lo - kEps && along <= span.hi + kEps && others(line, span, group) > 0;
      };
      if (std::any_of(line.long_spans.begin(), line.long_spans.end(), touching)) return true;
      if (const auto stretch = line.stretches.find(stretch_of(along)); stretch != line.stretches.end())
        if (std::any_of(stretch->second.begin(), stretch->second.end(), touching)) return true;
    }
    return false;
  }
  // Length of [lo, hi] on `found`, line_at a coordinate, that other groups
  // already run along, each run counted.
  double shared(const Line* found, double lo, double hi, int group) const {
    if (found == nullptr) return 0;
    const Line& line = *found;
    double length = 0;
    const auto count = [&](const Span& span) {
      ++look_up_steps;
      const uint32_t runs = others(line, span, group);
      if (runs > 0) length += runs * std::max(0.0, std::min(hi, span.hi) - std::max(lo, span.lo));
    };
    for (const Span& span : line.long_spans) count(span);
    const int64_t first = stretch_of(lo), last = stretch_of(hi);
    if (last - first > kLongRun) {
      for (const auto& [stretch, spans] : line.stretches)
        for (const Span& span : spans)
          if (std::max(first, stretch_of(span.lo - kEps)) == stretch) count(span);
    } else {
      for (int64_t stretch = first; stretch <= last; ++stretch)
        if (const auto spans = line.stretches.find(stretch); spans != line.stretches.end())
          for (const Span& span : spans->second)
            // A run is in every stretch it crosses; it counts in the first of them the query sees.
            if (std::max(first, stretch_of(span.lo - kEps)) == stretch) count(span);
    }
    return std::min(length, hi - lo);
  }

  // One stretch [lo, hi] on a line and the runs along exactly it.
  struct Span {
    double lo, hi;
    uint32_t count;  // runs
    int group;       // the group of the first
    bool mixed;      // runs of other groups too
  };
  struct Line {
    int64_t key = 0;
    std::unordered_map<int64_t, std::vector<Span>> stretches;
    std::vector<Span> long_spans;  // across more than kLongRun stretches
  };

 private:
  static constexpr double kStretch = 256;
  static constexpr int64_t kLongRun = 16;

  // A run of a group, to tell its own runs in a span shared with other groups.
  struct OwnRun {
    int64_t line;
    double lo, hi;
  };

  static int64_t key(double at, bool is_horizontal) {
    return bounded_whole(std::round(at * 1e4), 4e18) * 2 + (is_horizontal ? 1 : 0);
  }
  static int64_t stretch_of(double along) {
    return bounded_whole(std::floor(along / kStretch), 1e15);
  }
  // The runs of `span` that are not of `group`.
  uint32_t others(const Line& line, const Span& span, int group) const {
    if (!span.mixed) return span.group == group ? 0 : span.count;
    uint32_t own = 0;
    if (const auto runs = own_.find(group); runs != own_.end())
      for (const OwnRun& run : runs->second) own += run.line == line.key && run.lo == span.lo && run.hi == span.hi;
    return span.count - own;
  }
  static void file(std::vector<Span>& spans, double lo, double hi, int group) {
    for (Span& span : spans)
      if (span.lo == lo && span.hi == hi) {
        ++span.count;
        span.mixed = span.mixed || span.group != group;
        return;
      }
    spans.push_back({lo, hi, 1, group, false});
  }
  void add(double at, bool is_horizontal, double lo, double hi, int group) {
    const int64_t line_key = key(at, is_horizontal);
    Line& line = lines_[line_key];
    line.key = line_key;
    own_[group].push_back({line_key, lo, hi});
    const int64_t first = stretch_of(lo - kEps), last = stretch_of(hi + kEps);
    if (last - first > kLongRun) {
      file(line.long_spans, lo, hi, group);
      return;
    }
    for (int64_t stretch = first; stretch <= last; ++stretch) file(line.stretches[stretch], lo, hi, group);
  }

  std::map<int64_t, Line> lines_;  // ordered: lines near a coordinate are found by its range
  std::unordered_map<int, std::vector<OwnRun>> own_;
};

// The boxes by the cells of a coarse grid they cover, so that a line looks at
// the boxes near it and not at every box of the flowsheet: routing a file
// then grows with its lines, not with lines times boxes.
class BoxIndex {
 public:
  BoxIndex(const std::vector<Box>& boxes, double cell) : boxes_(boxes), cell_(cell), seen_(boxes.size(), 0) {
    for (size_t b = 0; b < boxes.size(); ++b) {
      const auto [x0, x1, y0, y1] = cells_of(boxes[b]);
      if (x1 - x0 > kMostCells || y1 - y0 > kMostCells) {
        everywhere_.push_back(b);  // a box too large for cells, or far out
        continue;
      }
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) cells_[key(x, y)].push_back(b);
    }
  }

  // The boxes whose closed extent meets `area` (a hair wider), each once: a
  // superset of those an edge, ray or segment within `area` can touch.
  const std::vector<size_t>& near(const Box& area) {
    found_.clear();
    ++query_;
    const auto [x0, x1, y0, y1] = cells_of(area);
    const auto take = [&](size_t b) {
      ++look_up_steps;
      if (seen_[b] == query_) return;
      seen_[b] = query_;
      const Box& box = boxes_[b];
      if (box.right >= area.left - kEps && box.left <= area.right + kEps && box.bottom >= area.top - kEps &&
          box.top <= area.bottom + kEps)
        found_.push_back(b);
    };
    if (x1 - x0 > kMostCells || y1 - y0 > kMostCells || (x1 - x0 + 1) * (y1 - y0 + 1) > kMostCells * kMostCells) {
      for (size_t b = 0; b < boxes_.size(); ++b) take(b);
      return found_;
    }
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x)
        if (const auto cell = cells_.find(key(x, y)); cell != cells_.end())
          for (size_t b : cell->second) take(b);
    for (size_t b : everywhere_) take(b);
    return found_;
  }

 private:
  static constexpr int64_t kMostCells = 64;

  struct CellSpan {
    int64_t x0, x1, y0, y1;
  };
  int64_t cell_of(double v) const {
    return bounded_whole(std::floor(v / cell_), 1e9);
  }
  CellSpan cells_of(const Box& box) const {
    return {cell_of(box.left - kEps), cell_of(box.right + kEps), cell_of(box.top - kEps), cell_of(box.bottom + kEps)};
  }
  static int64_t key(int64_t x, int64_t y) { return x * 4'000'000'007 + y; }

  const std::vector<Box>& boxes_;
  double cell_;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
  std::vector<size_t> everywhere_;
  std::vector<uint64_t> seen_;
  uint64_t query_ = 0;
  std::vector<size_t> found_;
};

// The visibility graph over one window: the lines through the interesting
// coordinates, cut where they run inside a box.
class Grid {
 public:
  // `candidates`: the boxes that may meet the window (BoxIndex::near); the
  // others cannot block or border any of its edges.
  Grid(std::vector<double> xs, std::vector<double> ys, const std::vector<Box>& boxes,
       const std::vector<size_t>& candidates, const std::vector<char>& active)
      : xs_(unique_sorted(std::move(xs))), ys_(unique_sorted(std::move(ys))), nx_(xs_.size()), ny_(ys_.size()) {
    if (too_large()) return;
    node_blocked_.assign(nx_ * ny_, 0);
    right_.assign(nx_ * ny_, 0);
    down_.assign(nx_ * ny_, 0);
    for (size_t o : candidates)
      if (active[o]) block(boxes[o]);
  }

  // The window the graph spans, for BoxIndex::near.
  static Box span_of(const std::vector<double>& xs, const std::vector<double>& ys) {
    Box span{kInfinity, kInfinity, -kInfinity, -kInfinity};
    for (double x : xs)
      if (std::isfinite(x)) span.left = std::min(span.left, x), span.right = std::max(span.right, x);
    for (double y : ys)
      if (std::isfinite(y)) span.top = std::min(span.top, y), span.bottom = std::max(span.bottom, y);
    return span;
  }

  bool too_large() const { return nx_ * ny_ > kMostNodes; }
  size_t nx() const { return nx_; }
  size_t ny() const { return ny_; }
  size_t states() const { return nx_ * ny_ * 4; }
  Point at(size_t node) const { return {xs_[node % nx_], ys_[node / nx_]}; }
  bool blocked(size_t node) const { return node_blocked_[node] != 0; }

  std::optional<size_t> node_at(Point p) const {
    const auto ix = index_of(xs_, p.x), iy = index_of(ys_, p.y);
    if (!ix || !iy) return std::nullopt;
    return *iy * nx_ + *ix;
  }

  // The neighbour of `node` towards `heading`, when the edge there is open.
  std::optional<size_t> next(size_t node, Heading heading) const {
    const auto edge = edge_of(node, heading);
    if (!edge || (*edge & kBlocked)) return std::nullopt;
    const size_t target = heading == Heading::right  ? node + 1
                          : heading == Heading::left ? node - 1
                          : heading == Heading::down ? node + nx_
                                                     : node - nx_;
    if (node_blocked_[target]) return std::nullopt;
    return target;
  }
  // The edge from `node` towards `heading` runs along a box's side.
  bool hugs(size_t node, Heading heading) const {
    const auto edge = edge_of(node, heading);
    return edge && (*edge & kHugging);
  }

 private:
  static std::vector<double> unique_sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
      if (std::isfinite(v) && (out.empty() || v - out.back() > kEps)) out.push_back(v);
    return out;
  }
  static std::optional<size_t> index_of(const std::vector<double>& values, double v) {
    const auto it = std::lower_bound(values.begin(), values.end(), v - kEps);
    if (it == values.end() || !same(*it, v)) return std::nullopt;
    return static_cast<size_t>(it - values.begin());
  }
  // Indices of the coordinates strictly inside (lo, hi), as [first, last).
  static std::pair<size_t, size_t> inside(const std::vector<double>& values, double lo, double hi) {
    const auto first = std::upper_bound(values.begin(), values.end(), lo + kEps);
    const auto last = std::lower_bound(values.begin(), values.end(), hi - kEps);
    return {static_cast<size_t>(first - values.begin()), static_cast<size_t>(std::max(first, last) - values.begin())};
  }
  // Indices of the coordinates within [lo, hi], as [first, last).
  static std::pair<size_t, size_t> within(const std::vector<double>& values, double lo, double hi) {
    const auto first = std::lower_bound(values.begin(), values.end(), lo - kEps);
    const auto last = std::upper_bound(values.begin(), values.end(), hi + kEps);
    return {static_cast<size_t>(first - values.begin()), static_cast<size_t>(std::max(first, last) - values.begin())};
  }

  static constexpr uint8_t kBlocked = 1, kHugging = 2;

  std::optional<uint8_t> edge_of(size_t node, Heading heading) const {
    const size_t ix = node % nx_, iy = node / nx_;
    switch (heading) {
      case Heading::right: return ix + 1 < nx_ ? std::optional<uint8_t>(right_[node]) : std::nullopt;
      case Heading::left: return ix > 0 ? std::optional<uint8_t>(right_[node - 1]) : std::nullopt;
      case Heading::down: return iy + 1 < ny_ ? std::optional<uint8_t>(down_[node]) : std::nullopt;
      case Heading::up: return iy > 0 ? std::optional<uint8_t>(down_[node - nx_]) : std::nullopt;
    }
    return std::nullopt;
  }

  void block(const Box& box) {
    const auto [ix0, ix1] = inside(xs_, box.left, box.right);
    const auto [iy0, iy1] = inside(ys_, box.top, box.bottom);
    const auto [jx0, jx1] = within(xs_, box.left, box.right);
    const auto [jy0, jy1] = within(ys_, box.top, box.bottom);
    for (size_t iy = iy0; iy < iy1; ++iy) {
      for (size_t ix = ix0; ix < ix1; ++ix) node_blocked_[iy * nx_ + ix] = 1;
      // An edge between two coordinates within the box's span runs inside it.
      for (size_t ix = jx0; ix + 1 < jx1; ++ix) right_[iy * nx_ + ix] |= kBlocked;
    }
    for (size_t ix = ix0; ix < ix1; ++ix)
      for (size_t iy = jy0; iy + 1 < jy1; ++iy) down_[iy * nx_ + ix] |= kBlocked;
    // The box's own sides.
    if (jy1 > jy0 && jx1 > jx0) {
      for (size_t iy : {jy0, jy1 - 1})
        if (same(ys_[iy], box.top) || same(ys_[iy], box.bottom))
          for (size_t ix = jx0; ix + 1 < jx1; ++ix) right_[iy * nx_ + ix] |= kHugging;
      for (size_t ix : {jx0, jx1 - 1})
        if (same(xs_[ix], box.left) || same(xs_[ix], box.right))
          for (size_t iy = jy0; iy + 1 < jy1; ++iy) down_[iy * nx_ + ix] |= kHugging;
    }
  }

  std::vector<double> xs_, ys_;
  size_t nx_, ny_;
  std::vector<uint8_t> node_blocked_, right_, down_;
};

// A line with its stubs worked out: it runs s0 -> s1 along `leave`, then
// through the graph from s1 to e1, then e1 -> e0 along `arrive`.
struct Stubbed {
  Point s0, s1, e0, e1;
  Heading leave, arrive;
  int group;
};

// The cheapest path from s1 (moving along `leave`) to e1 (then turning to
// `arrive`): A* over (node, heading) with a cost per bend and per shared run.
std::optional<std::vector<Point>> search(const Grid& grid, const Stubbed& line, const Occupancy& taken,
                                         const RouterOptions& options) {
  const auto start = grid.node_at(line.s1), goal = grid.node_at(line.e1);
  if (!start || !goal || grid.blocked(*start) || grid.blocked(*goal)) return std::nullopt;
  const Point target = grid.at(*goal);
  const Point middle{(line.s1.x + line.e1.x) / 2, (line.s1.y + line.e1.y) / 2};
  const auto estimate = [&](size_t node) {
    const Point p = grid.at(node);
    return std::fabs(p.x - target.x) + std::fabs(p.y - target.y);
  };
  std::vector<double> cost(grid.states(), kInfinity);
  std::vector<int32_t> parent(grid.states(), -1);
  // The runs on each row and column of the graph.
  std::vector<const Occupancy::Line*> rows(grid.ny()), columns(grid.nx());
  for (size_t iy = 0; iy < grid.ny(); ++iy) rows[iy] = taken.line_at(grid.at(iy * grid.nx()).y, true);
  for (size_t ix = 0; ix < grid.nx(); ++ix) columns[ix] = taken.line_at(grid.at(ix).x, false);
  // And the lines closer than the least separation to each: a run beside them reads as on them.
  std::vector<const Occupancy::Line*> near;
  std::vector<size_t> near_rows(grid.ny() + 1), near_columns(grid.nx() + 1);
  for (size_t iy = 0; iy < grid.ny(); ++iy) {
    near_rows[iy] = near.size();
    taken.lines_near(grid.at(iy * grid.nx()).y, true, options.least_separation, near);
  }
  near_rows[grid.ny()] = near.size();
  for (size_t ix = 0; ix < grid.nx(); ++ix) {
    near_columns[ix] = near.size();
    taken.lines_near(grid.at(ix).x, false, options.least_separation, near);
  }
  near_columns[grid.nx()] = near.size();
  using Entry = std::pair<double, size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const size_t first = *start * 4 + static_cast<size_t>(line.leave);
  cost[first] = 0;
  open.push({estimate(*start), first});
  double best = kInfinity;
  size_t best_state = 0;
  while (!open.empty()) {
    const auto [priority, state] = open.top();
    open.pop();
    if (priority >= best) break;
    const size_t node = state / 4;
    const Heading heading = static_cast<Heading>(state % 4);
    const double so_far = cost[state];
    if (priority > so_far + estimate(node) + kEps) continue;  // a stale entry
    if (node == *goal && heading != opposite(line.arrive)) {
      const double total = so_far + (heading == line.arrive ? 0 : options.bend_cost);
      if (total < best) {
        best = total;
        best_state = state;
      }
    }
    const Point here = grid.at(node);
    const Occupancy::Line* row = rows[node / grid.nx()];
    const Occupancy::Line* column = columns[node % grid.nx()];
    for (int h = 0; h < 4; ++h) {
      const Heading towards = static_cast<Heading>(h);
      if (towards == opposite(heading)) continue;
      const auto neighbour = grid.next(node, towards);
      if (!neighbour) continue;
      const Point there = grid.at(*neighbour);
      const double length = std::fabs(there.x - here.x) + std::fabs(there.y - here.y);
      const bool across = horizontal(towards);
      const double lo = across ? std::min(here.x, there.x) : std::min(here.y, there.y);
      const double hi = across ? std::max(here.x, there.x) : std::max(here.y, there.y);
      double shared = taken.shared(across ? row : column, lo, hi, line.group);
      const size_t at = across ? node / grid.nx() : node % grid.nx();
      const std::vector<size_t>& near_of = across ? near_rows : near_columns;
      for (size_t n = near_of[at]; n < near_of[at + 1]; ++n) shared += taken.shared(near[n], lo, hi, line.group);
      // A bend where another line runs would read as a junction of the two.
      const double bend = towards == heading                                 ? 0
                          : taken.touches(here, row, column, line.group) ? 2 * options.bend_cost
                                                                         : options.bend_cost;
      const double along_box = grid.hugs(node, towards) ? options.hug_cost * length : 0;
      // Of paths alike, the one whose runs lie half way between the ends, as DWSIM draws them.
      const double off_centre = horizontal(towards) ? std::fabs(here.y - middle.y) : std::fabs(here.x - middle.x);
      const double centring = options.centre_cost * length * off_centre / (off_centre + 50);
      const double next_cost = so_far + length + options.shared_cost * shared + along_box + centring + bend;
      const size_t next_state = *neighbour * 4 + static_cast<size_t>(h);
      if (next_cost + kEps < cost[next_state]) {
        cost[next_state] = next_cost;
        parent[next_state] = static_cast<int32_t>(state);
        open.push({next_cost + estimate(*neighbour), next_state});
      }
    }
  }
  if (!std::isfinite(best)) return std::nullopt;
  std::vector<Point> reversed;
  for (int64_t state = static_cast<int64_t>(best_state); state >= 0; state = parent[static_cast<size_t>(state)])
    reversed.push_back(grid.at(static_cast<size_t>(state) / 4));
  std::vector<Point> path{line.s0};
  path.insert(path.end(), reversed.rbegin(), reversed.rend());
  path.push_back(line.e0);
  return simplified(path);
}

// The last resort: the stubs joined by one elbow.
std::vector<Point> elbow(const Stubbed& line) {
  const Point corner = horizontal(line.leave) ? Point{line.e1.x, line.s1.y} : Point{line.s1.x, line.e1.y};
  return simplified({line.s0, line.s1, corner, line.e1, line.e0});
}

// Moves runs of different groups that lie on one another apart, keeping the
// stubs where they are.
class Nudger {
 public:
  // `index` holds boxes at least as large as `boxes`, with the same numbers.
  Nudger(std::vector<std::vector<Point>>& paths, const std::vector<LineRequest>& lines, const std::vector<Box>& boxes,
         BoxIndex& index, const RouterOptions& options)
      : paths_(paths), lines_(lines), boxes_(boxes), index_(index), options_(options) {}

  // Returns whether a path moved.
  bool run() {
    collect();
    std::vector<std::vector<double>> offsets(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i) offsets[i].assign(paths_[i].size() > 0 ? paths_[i].size() - 1 : 0, 0.0);
    std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) {
      if (a.is_horizontal != b.is_horizontal) return a.is_horizontal < b.is_horizontal;
      if (!same(a.at, b.at)) return a.at < b.at;
      return a.lo < b.lo;
    });
    // A cluster: segments on one line whose spans overlap one another in a chain.
    struct Cluster {
      size_t first, last;
      double lo, hi;
    };
    std::vector<Cluster> clusters;
    for (size_t first = 0; first < segments_.size();) {
      size_t last = first + 1;
      double reach = segments_[first].hi;
      while (last < segments_.size() && segments_[last].is_horizontal == segments_[first].is_horizontal &&
             same(segments_[last].at, segments_[first].at) && segments_[last].lo < reach - kEps) {
        reach = std::max(reach, segments_[last].hi);
        ++last;
      }
      clusters.push_back({first, last, segments_[first].lo, reach});
      first = last;
    }
    // Clusters on lines closer than the least separation, whose stretches
    // overlap, are parted as one: runs 1 unit apart read as one thick line.
    // The clusters of one line are apart and in order, so each finds those it
    // meets on a nearby line by a binary search.
    std::vector<size_t> root(clusters.size());
    for (size_t c = 0; c < clusters.size(); ++c) root[c] = c;
    const auto find = [&](size_t c) {
      while (root[c] != c) c = root[c] = root[root[c]];
      return c;
    };
    const auto segment_of = [&](size_t c) -> const Segment& { return segments_[clusters[c].first]; };
    std::vector<size_t> line_starts;  // the first cluster of each line
    for (size_t c = 0; c < clusters.size(); ++c)
      if (c == 0 || segment_of(c).is_horizontal != segment_of(c - 1).is_horizontal ||
          !same(segment_of(c).at, segment_of(c - 1).at))
        line_starts.push_back(c);
    line_starts.push_back(clusters.size());
    for (size_t l = 1; l + 1 < line_starts.size(); ++l) {
      const Segment& line = segment_of(line_starts[l]);
      for (size_t k = l; k-- > 0;) {
        const Segment& other = segment_of(line_starts[k]);
        if (other.is_horizontal != line.is_horizontal || line.at - other.at >= options_.least_separation) break;
        const auto begin = clusters.begin() + static_cast<std::ptrdiff_t>(line_starts[k]);
        const auto end = clusters.begin() + static_cast<std::ptrdiff_t>(line_starts[k + 1]);
        for (size_t c = line_starts[l]; c < line_starts[l + 1]; ++c) {
          ++look_up_steps;
          auto d = std::lower_bound(begin, end, clusters[c].lo + kEps,
                                    [](const Cluster& cluster, double lo) { return cluster.hi < lo; });
          for (; d != end && d->lo < clusters[c].hi - kEps; ++d) {
            ++look_up_steps;
            root[find(static_cast<size_t>(d - clusters.begin()))] = find(c);
          }
        }
      }
    }
    std::vector<std::vector<size_t>> parted(clusters.size());
    for (size_t c = 0; c < clusters.size(); ++c)
      for (size_t k = clusters[c].first; k < clusters[c].last; ++k) parted[find(c)].push_back(k);
    for (const auto& members : parted)
      if (!members.empty()) spread(members, offsets);
    bool moved = false;
    for (size_t i = 0; i < paths_.size(); ++i) moved = apply(i, offsets[i]) || moved;
    return moved;
  }

 private:
  struct Segment {
    size_t path, index;
    bool is_horizontal;
    double at, lo, hi;
    bool movable;
    int tendency;  // where the line goes on either side: negative towards smaller coordinates
  };

  static int sign(double v) { return v > kEps ? 1 : v < -kEps ? -1 : 0; }

  void collect() {
    for (size_t p = 0; p < paths_.size(); ++p) {
      const auto& path = paths_[p];
      for (size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i], b = path[i + 1];
        Segment s{p, i, same(a.y, b.y), 0, 0, 0, i > 0 && i + 2 < path.size(), 0};
        if (s.is_horizontal) {
          s.at = a.y, s.lo = std::min(a.x, b.x), s.hi = std::max(a.x, b.x);
          if (i > 0) s.tendency += sign(path[i - 1].y - a.y);
          if (i + 2 < path.size()) s.tendency += sign(path[i + 2].y - a.y);
        } else if (same(a.x, b.x)) {
          s.at = a.x, s.lo = std::min(a.y, b.y), s.hi = std::max(a.y, b.y);
          if (i > 0) s.tendency += sign(path[i - 1].x - a.x);
          if (i + 2 < path.size()) s.tendency += sign(path[i + 2].x - a.x);
        } else {
          continue;
        }
        if (s.hi - s.lo > kEps) segments_.push_back(s);
      }
    }
  }

  // Gives each group of the cluster (segments' indices, on one line or on
  // lines closer than the least separation) its own offset.
  void spread(const std::vector<size_t>& cluster, std::vector<std::vector<double>>& offsets) {
    struct Member {
      int group;
      int tendency;
      bool fixed;
      double at;  // the line it runs on
    };
    std::vector<Member> members;
    member_of_.clear();
    bool one_line = true;
    for (size_t k : cluster) {
      const Segment& s = segments_[k];
      one_line = one_line && same(s.at, segments_[cluster.front()].at);
      const int group = lines_[s.path].group;
      const auto [found, added] = member_of_.try_emplace(group, members.size());
      if (added) members.push_back({group, s.tendency, !s.movable, s.at});
      else members[found->second].fixed = members[found->second].fixed || !s.movable;
    }
    if (members.size() < 2) return;
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      if (a.tendency != b.tendency) return a.tendency < b.tendency;
      if (!same(a.at, b.at)) return a.at < b.at;
      return a.group < b.group;
    });
    // Slots centred on the line (the middle of the lines), or on the member that cannot move.
    double centre = (static_cast<double>(members.size()) - 1) / 2;
    double base = segments_[cluster.front()].at;
    if (!one_line) {
      base = 0;
      for (const Member& m : members) base += m.at / static_cast<double>(members.size());
    }
    for (size_t m = 0; m < members.size(); ++m)
      if (members[m].fixed) centre = static_cast<double>(m), base = members[m].at;
    double widest = 0;
    for (size_t m = 0; m < members.size(); ++m) widest = std::max(widest, std::fabs(static_cast<double>(m) - centre));
    // Stay within the clearance, so that no run moves into a box. Lines
    // closer than a visible gap would read as one thick line: too many to
    // part there stay on one another, where the drawing marks them.
    const double gap = std::min(options_.separation, (options_.clearance - 1) / std::max(widest, 1.0));
    if (gap < options_.least_separation) return;
    member_of_.clear();
    for (size_t m = 0; m < members.size(); ++m) member_of_[members[m].group] = m;
    for (size_t k : cluster) {
      const Segment& s = segments_[k];
      if (!s.movable) continue;
      const size_t m = member_of_.at(lines_[s.path].group);
      if (!members[m].fixed) offsets[s.path][s.index] = (static_cast<double>(m) - centre) * gap + (base - s.at);
    }
  }

  // Moves the path's segments by their offsets, unless that breaks it; returns whether it moved.
  bool apply(size_t p, const std::vector<double>& offsets) {
    if (std::none_of(offsets.begin(), offsets.end(), [](double v) { return v != 0.0; })) return false;
    std::vector<Point> moved = paths_[p];
    const auto& path = paths_[p];
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      if (offsets[i] == 0.0) continue;
      if (same(path[i].y, path[i + 1].y)) {
        moved[i].y += offsets[i];
        moved[i + 1].y += offsets[i];
      } else {
        moved[i].x += offsets[i];
        moved[i + 1].x += offsets[i];
      }
    }
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      // Every segment keeps its direction, and a moved one stays out of the boxes.
      const double before_x = path[i + 1].x - path[i].x, before_y = path[i + 1].y - path[i].y;
      const double after_x = moved[i + 1].x - moved[i].x, after_y = moved[i + 1].y - moved[i].y;
      if (sign(before_x) != sign(after_x) || sign(before_y) != sign(after_y)) return false;
      if (same(moved[i], path[i]) && same(moved[i + 1], path[i + 1])) continue;
      const Box reach{std::min(moved[i].x, moved[i + 1].x), std::min(moved[i].y, moved[i + 1].y),
                      std::max(moved[i].x, moved[i + 1].x), std::max(moved[i].y, moved[i + 1].y)};
      for (size_t b : index_.near(reach)) {
        const Box& box = boxes_[b];
        if (box.crossed_by(moved[i], moved[i + 1]) && !box.crossed_by(path[i], path[i + 1])) return false;
      }
    }
    paths_[p] = moved;
    return true;
  }

  std::vector<std::vector<Point>>& paths_;
  const std::vector<LineRequest>& lines_;
  const std::vector<Box>& boxes_;
  BoxIndex& index_;
  const RouterOptions& options_;
  std::vector<Segment> segments_;
  std::unordered_map<int, size_t> member_of_;  // a cluster's members by group
};

}  // namespace

std::vector<Point> simplified(const std::vector<Point>& path) {
  std::vector<Point> out;
  for (const Point& point : path) {
    if (!out.empty() && same(out.back(), point)) continue;
    if (out.size() >= 2) {
      const Point a = out[out.size() - 2], b = out.back();
      const bool straight_x = same(a.x, b.x) && same(b.x, point.x);
      const bool straight_y = same(a.y, b.y) && same(b.y, point.y);
      // Only a point between the other two is dropped; a run that turns back is kept.
      const bool between = (point.x - b.x) * (b.x - a.x) + (point.y - b.y) * (b.y - a.y) >= 0;
      if ((straight_x || straight_y) && between) {
        out.back() = point;
        continue;
      }
    }
    out.push_back(point);
  }
  return out;
}

std::vector<std::vector<Point>> route_lines(const std::vector<Box>& obstacles, const std::vector<LineRequest>& lines,
                                            const RouterOptions& options) {
  // Boxes lying exactly on one another block the same lines: each is kept
  // once, and an end owned by one of them is owned by all.
  std::vector<Box> plain, grown;
  std::vector<int> distinct_of(obstacles.size());
  {
    std::unordered_map<BoxKey, int, BoxKey::Hash> seen;
    for (size_t o = 0; o < obstacles.size(); ++o) {
      const auto [at, added] = seen.try_emplace(BoxKey::of(obstacles[o]), static_cast<int>(plain.size()));
      if (added) {
        plain.push_back(obstacles[o]);
        grown.push_back(obstacles[o].grown(options.clearance));
      }
      distinct_of[o] = at->second;
    }
  }
  const auto owner_of = [&](const LineEnd& end) {
    return end.owner >= 0 && static_cast<size_t>(end.owner) < obstacles.size()
               ? distinct_of[static_cast<size_t>(end.owner)]
               : -1;
  };
  // DWSIM's boxes measure some tens of units: a cell holds a few.
  BoxIndex index(grown, 256);

  // A stub runs out of its own box and on for `stub`, but stops short of
  // another box; only a box within `stub` of its end can stop it.
  const auto stub_end = [&](const LineEnd& end) {
    const int owner = owner_of(end);
    const double out = owner >= 0 ? distance_out_of(grown[static_cast<size_t>(owner)], end.at, end.facing) : 0;
    const Point reach = step(end.at, end.facing, options.stub);
    double free = kInfinity;
    for (size_t o : index.near({std::min(end.at.x, reach.x), std::min(end.at.y, reach.y), std::max(end.at.x, reach.x),
                                std::max(end.at.y, reach.y)}))
      if (static_cast<int>(o) != owner) free = std::min(free, distance_to(grown[o], end.at, end.facing));
    const double length = std::max(out + 1, std::min(options.stub, free));
    return step(end.at, end.facing, length);
  };
  std::vector<Stubbed> stubbed;
  for (const LineRequest& line : lines)
    stubbed.push_back({line.from.at, stub_end(line.from), line.to.at, stub_end(line.to), line.from.facing,
                       opposite(line.to.facing), line.group});

  // A window's graph runs through the edges of the boxes that meet it and
  // through the ends and the middle of each line whose span meets it (each
  // span once): what lies near, however large the sheet.
  std::vector<Box> spans;
  {
    std::unordered_set<BoxKey, BoxKey::Hash> seen;
    for (const Stubbed& line : stubbed) {
      const Box span{std::min(line.s1.x, line.e1.x), std::min(line.s1.y, line.e1.y), std::max(line.s1.x, line.e1.x),
                     std::max(line.s1.y, line.e1.y)};
      if (seen.insert(BoxKey::of(span)).second) spans.push_back(span);
    }
  }
  BoxIndex span_index(spans, 256);

  // Every line's stubs are known before any line is routed: the others keep off them.
  Occupancy taken;
  for (const Stubbed& line : stubbed) {
    taken.add_run(line.s0, line.s1, line.group);
    taken.add_run(line.e1, line.e0, line.group);
  }
  std::vector<std::vector<Point>> paths;
  // The boxes a line's graph holds: all but those a line gives up (below),
  // set again for the next line.
  std::vector<char> active(grown.size(), 1);
  std::vector<size_t> candidates;
  for (const Stubbed& line : stubbed) {
    const auto attempt = [&](const Box& window) -> std::optional<std::vector<Point>> {
      std::vector<double> xs{line.s1.x, line.e1.x}, ys{line.s1.y, line.e1.y};
      const auto take = [&](double value, double lo, double hi, std::vector<double>& into) {
        ++look_up_steps;
        if (value >= lo && value <= hi) into.push_back(value);
      };
      candidates = index.near(window);
      for (size_t b : candidates) {
        for (double x : {grown[b].left, grown[b].right}) take(x, window.left, window.right, xs);
        for (double y : {grown[b].top, grown[b].bottom}) take(y, window.top, window.bottom, ys);
      }
      for (size_t l : span_index.near(window)) {
        const Box& span = spans[l];
        for (double x : {span.left, span.right, (span.left + span.right) / 2}) take(x, window.left, window.right, xs);
        for (double y : {span.top, span.bottom, (span.top + span.bottom) / 2}) take(y, window.top, window.bottom, ys);
      }
      const Grid grid(std::move(xs), std::move(ys), grown, candidates, active);
      if (grid.too_large()) return std::nullopt;
      return search(grid, line, taken, options);
    };
    const Box span{std::min(line.s1.x, line.e1.x), std::min(line.s1.y, line.e1.y), std::max(line.s1.x, line.e1.x),
                   std::max(line.s1.y, line.e1.y)};
    const Box near = span.grown(options.window), wider = span.grown(4 * options.window);
    // An end inside a box other than its own (boxes overlap once grown by the
    // clearance) has no way out in either window: those boxes are given up.
    std::vector<size_t> given_up;
    for (const Point end : {line.s1, line.e1, line.s0, line.e0})
      for (size_t o : index.near({end.x, end.y, end.x, end.y}))
        if (grown[o].holds(end) && std::find(given_up.begin(), given_up.end(), o) == given_up.end())
          given_up.push_back(o);
    const bool buried = std::any_of(given_up.begin(), given_up.end(),
                                    [&](size_t o) { return grown[o].holds(line.s1) || grown[o].holds(line.e1); });
    std::optional<std::vector<Point>> path;
    if (!buried) path = attempt(near);
    if (!path && !buried) path = attempt(wider);
    if (!path && !given_up.empty()) {
      for (size_t o : given_up) active[o] = 0;
      path = attempt(near);
      if (!path) path = attempt(wider);
      for (size_t o : given_up) active[o] = 1;
    }
    paths.push_back(path ? *path : elbow(line));
    taken.add(paths.back(), line.group);
  }
  // Runs parted may come near others: part again, a few times at most.
  for (int pass = 0; pass < 3; ++pass)
    if (!Nudger(paths, lines, plain, index, options).run()) break;
  return paths;
}

}  // namespace tqmapper::drawing
