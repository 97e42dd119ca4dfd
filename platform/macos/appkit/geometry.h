#pragma once
// AppKit's geometry: points and rectangles in points, the origin at the bottom left and y
// growing upwards (window coordinates included).
namespace appkit {

struct ns_point {
  double x = 0, y = 0;
};

struct ns_size {
  double width = 0, height = 0;
};

struct ns_rect {
  ns_point origin;
  ns_size size;
};

// Whether the point lies in the rectangle: the minimum edges inside, the maximum edges
// outside, as a view's hit test counts it. A NaN coordinate is never inside.
inline bool point_in_rect(ns_point p, ns_rect r) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

}  // namespace appkit
