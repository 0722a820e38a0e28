#include "drawing/geometry.h"

#include <algorithm>
#include <cmath>

namespace tqmapper::drawing {
namespace {

constexpr double kEps = 1e-6;  // a hair: what the router takes for the same coordinate

}  // namespace

bool Box::holds(Point p) const {
  return p.x > left + kEps && p.x < right - kEps && p.y > top + kEps && p.y < bottom - kEps;
}

bool Box::crossed_by(Point a, Point b) const {
  // Clip the segment to the box's inside (Liang-Barsky).
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - (left + kEps), (right - kEps) - a.x, a.y - (top + kEps), (bottom - kEps) - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] <= 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t1 - t0 > 0 && (t1 - t0) * std::hypot(dx, dy) > kEps;
}

}  // namespace tqmapper::drawing
