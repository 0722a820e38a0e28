#include "dwsim/stream_path.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tqmapper::dwsim {
namespace {

constexpr double kStub = 10.0;

bool horizontal(Heading heading) { return heading == Heading::left || heading == Heading::right; }

Point step(Point point, Heading heading, double distance) {
  switch (heading) {
    case Heading::right: return {point.x + distance, point.y};
    case Heading::left: return {point.x - distance, point.y};
    case Heading::down: return {point.x, point.y + distance};
    case Heading::up: return {point.x, point.y - distance};
  }
  return point;
}

// How far `to` lies ahead of `from` along `heading`.
double ahead(Point from, Point to, Heading heading) {
  switch (heading) {
    case Heading::right: return to.x - from.x;
    case Heading::left: return from.x - to.x;
    case Heading::down: return to.y - from.y;
    case Heading::up: return from.y - to.y;
  }
  return 0;
}

struct Box {
  double left, top, right, bottom;
};

Box box_of(const Drawing& drawing) {
  return {drawing.position.x, drawing.position.y, drawing.position.x + drawing.width,
          drawing.position.y + drawing.height};
}

// A run beside both boxes: below them when the line goes down overall, else
// above; right or left of them likewise.
double clear_y(const Box& a, const Box& b, Point from, Point to) {
  return to.y >= from.y ? std::max(a.bottom, b.bottom) + kStub : std::min(a.top, b.top) - kStub;
}
double clear_x(const Box& a, const Box& b, Point from, Point to) {
  return to.x >= from.x ? std::max(a.right, b.right) + kStub : std::min(a.left, b.left) - kStub;
}

// The middle of the gap between two boxes one above the other (or side by
// side), when there is one.
std::optional<double> gap_middle_y(const Box& a, const Box& b) {
  if (a.bottom < b.top) return (a.bottom + b.top) / 2;
  if (b.bottom < a.top) return (b.bottom + a.top) / 2;
  return std::nullopt;
}
std::optional<double> gap_middle_x(const Box& a, const Box& b) {
  if (a.right < b.left) return (a.right + b.left) / 2;
  if (b.right < a.left) return (b.right + a.left) / 2;
  return std::nullopt;
}

// Half way between the ends when that is clear of both boxes, else the middle
// of the gap between them.
std::optional<double> crossing_y(Point from, Point to, const Box& a, const Box& b) {
  const double middle = (from.y + to.y) / 2;
  const auto inside = [&](const Box& box) { return middle > box.top - kStub && middle < box.bottom + kStub; };
  if (!inside(a) && !inside(b)) return middle;
  return gap_middle_y(a, b);
}
std::optional<double> crossing_x(Point from, Point to, const Box& a, const Box& b) {
  const double middle = (from.x + to.x) / 2;
  const auto inside = [&](const Box& box) { return middle > box.left - kStub && middle < box.right + kStub; };
  if (!inside(a) && !inside(b)) return middle;
  return gap_middle_x(a, b);
}

// A turn at `value` along heading `out` that would fall inside box `b` moves
// past its far side.
double beside(const Box& b, double value, Heading out) {
  switch (out) {
    case Heading::right: return value > b.left - kStub && value < b.right + kStub ? b.right + kStub : value;
    case Heading::left: return value > b.left - kStub && value < b.right + kStub ? b.left - kStub : value;
    case Heading::down: return value > b.top - kStub && value < b.bottom + kStub ? b.bottom + kStub : value;
    case Heading::up: return value > b.top - kStub && value < b.bottom + kStub ? b.top - kStub : value;
  }
  return value;
}

// A run at `value` that would cut through box `a` is moved to its near side,
// the side the line then turns from towards an end arriving with `in`.
double clear_of(double value, const Box& a, Heading in) {
  switch (in) {
    case Heading::down: return value > a.top - kStub && value < a.bottom + kStub ? a.top - kStub : value;
    case Heading::up: return value > a.top - kStub && value < a.bottom + kStub ? a.bottom + kStub : value;
    case Heading::right: return value > a.left - kStub && value < a.right + kStub ? a.left - kStub : value;
    case Heading::left: return value > a.left - kStub && value < a.right + kStub ? a.right + kStub : value;
  }
  return value;
}

void push(std::vector<Point>& path, Point point) {
  if (!path.empty() && std::fabs(path.back().x - point.x) < 1e-9 && std::fabs(path.back().y - point.y) < 1e-9) return;
  path.push_back(point);
}

// Drops points in the middle of a straight run.
std::vector<Point> simplified(const std::vector<Point>& path) {
  std::vector<Point> out;
  for (const Point& point : path) {
    if (out.size() >= 2) {
      const Point& a = out[out.size() - 2];
      const Point& b = out.back();
      const bool same_x = std::fabs(a.x - b.x) < 1e-9 && std::fabs(b.x - point.x) < 1e-9;
      const bool same_y = std::fabs(a.y - b.y) < 1e-9 && std::fabs(b.y - point.y) < 1e-9;
      if (same_x || same_y) out.back() = point;
      else out.push_back(point);
    } else {
      push(out, point);
    }
  }
  return out;
}

}  // namespace

std::vector<Point> route_line(const Connector& from, const Drawing& from_box, const Connector& to,
                              const Drawing& to_box) {
  const Point start = from.position;
  const Point end = to.position;
  const Heading out = from.heading;
  const Heading in = to.heading;
  const Box a = box_of(from_box);
  const Box b = box_of(to_box);
  std::vector<Point> path{start};

  if (horizontal(out) == horizontal(in)) {
    if (out == in && ahead(start, end, out) >= 2 * kStub) {
      // Facing the same way with room between: a run half way across.
      if (horizontal(out)) {
        const double middle = (start.x + end.x) / 2;
        push(path, {middle, start.y});
        push(path, {middle, end.y});
      } else {
        const double middle = (start.y + end.y) / 2;
        push(path, {start.x, middle});
        push(path, {end.x, middle});
      }
    } else if (out != in && ahead(start, step(end, in, -kStub), out) >= kStub &&
               !(horizontal(out) ? (end.y > a.top - kStub && end.y < a.bottom + kStub)
                                 : (end.x > a.left - kStub && end.x < a.right + kStub))) {
      // The end faces back towards us from further on: run past it and turn in.
      const Point arrive = step(end, in, -kStub);
      push(path, horizontal(out) ? Point{arrive.x, start.y} : Point{start.x, arrive.y});
      push(path, arrive);
    } else {
      // Turning back, or facing each other: step out, cross between the boxes
      // (or pass beside them), step in.
      const Point leave = step(start, out, kStub);
      const Point arrive = step(end, in, -kStub);
      push(path, leave);
      if (horizontal(out)) {
        const double y = crossing_y(start, end, a, b).value_or(clear_y(a, b, start, end));
        push(path, {leave.x, y});
        push(path, {arrive.x, y});
      } else {
        const double x = crossing_x(start, end, a, b).value_or(clear_x(a, b, start, end));
        push(path, {x, leave.y});
        push(path, {x, arrive.y});
      }
      push(path, arrive);
    }
  } else {
    const Point corner = horizontal(out) ? Point{end.x, start.y} : Point{start.x, end.y};
    const Point arrive = step(end, in, -kStub);
    if (ahead(start, corner, out) >= kStub && ahead(corner, end, in) >= kStub) {
      // One heading across the other with both ends clear of the corner.
      push(path, corner);
    } else if (ahead(start, end, out) >= kStub) {
      // The end lies ahead but on the wrong side: turn half way, come round.
      if (horizontal(out)) {
        // DWSIM turns a line that must come down onto its end right after
        // the outlet, one that must come up half way.
        const double turn = in == Heading::down ? step(start, out, kStub).x : (start.x + end.x) / 2;
        const double middle = beside(b, turn, out);
        const double y = clear_of(arrive.y, a, in);
        push(path, {middle, start.y});
        push(path, {middle, y});
        push(path, {end.x, y});
      } else {
        const double middle = beside(b, (start.y + end.y) / 2, out);
        const double x = clear_of(arrive.x, a, in);
        push(path, {start.x, middle});
        push(path, {x, middle});
        push(path, {x, end.y});
      }
    } else {
      // The end lies behind: step out, cross between the boxes, come in.
      const Point leave = step(start, out, kStub);
      push(path, leave);
      if (horizontal(out)) {
        const double y = crossing_y(start, end, a, b).value_or(clear_of(arrive.y, a, in));
        push(path, {leave.x, y});
        push(path, {end.x, y});
      } else {
        const double x = gap_middle_x(a, b).value_or(crossing_x(start, end, a, b).value_or(clear_of(arrive.x, a, in)));
        push(path, {x, leave.y});
        push(path, {x, end.y});
      }
    }
  }
  push(path, end);
  return simplified(path);
}

std::vector<Point> stream_path(const Simulation& simulation, const Drawing& stream) {
  const Connector* inlet = nullptr;
  const Connector* outlet = nullptr;
  for (const auto& connector : stream.connectors) {
    if (connector.list == ConnectorList::input && connector.index == 0) inlet = &connector;
    if (connector.list == ConnectorList::output && connector.index == 0) outlet = &connector;
  }
  // The far connector this one is attached to: an inlet is fed by the other
  // object's outlet (or its energy connector for index -1), and so on.
  const auto far_end = [&](const Connector& near) -> std::pair<const Connector*, const Drawing*> {
    if (!near.attached) return {nullptr, nullptr};
    const Drawing* other = simulation.find_drawing(near.attached_id);
    if (other == nullptr) return {nullptr, nullptr};
    const ConnectorList list = near.attached_index < 0 ? ConnectorList::energy
                               : near.list == ConnectorList::input ? ConnectorList::output
                                                                    : ConnectorList::input;
    for (const auto& connector : other->connectors)
      if (connector.list == list && (list == ConnectorList::energy || connector.index == near.attached_index))
        return {&connector, other};
    return {nullptr, nullptr};
  };

  std::vector<Point> path;
  if (inlet != nullptr) {
    const auto [source, source_box] = far_end(*inlet);
    if (source != nullptr) path = route_line(*source, *source_box, *inlet, stream);
    else path.push_back(inlet->position);
  }
  if (outlet != nullptr) {
    const auto [target, target_box] = far_end(*outlet);
    std::vector<Point> tail;
    if (target != nullptr) tail = route_line(*outlet, stream, *target, *target_box);
    else tail.push_back(outlet->position);
    for (const Point& point : tail) push(path, point);
  }
  return simplified(path);
}

}  // namespace tqmapper::dwsim
