#pragma once
// The plane the drawing works in: x to the right, y downwards (as on a screen
// and in SVG), in the units of whoever hands the geometry in.

namespace tqmapper::drawing {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// A direction on the plane (y grows downwards).
enum class Heading { right, down, left, up };

inline Heading opposite(Heading heading) { return static_cast<Heading>((static_cast<int>(heading) + 2) % 4); }

// An axis-aligned box.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;

  // Strictly inside, by more than a hair.
  bool holds(Point p) const;
  // The open segment a-b (horizontal or vertical) runs through the inside.
  bool crossed_by(Point a, Point b) const;
  // The insides meet.
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  Box grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

}  // namespace tqmapper::drawing
