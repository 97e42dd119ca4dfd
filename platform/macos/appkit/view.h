#pragma once
// Views: a tree of rectangles, each in its superview's coordinates, served by a backend
// (the GTK window's widgets, or the in-memory views of the tests). The free functions are
// the calls the program makes; like messages to nil, a null view answers false, a zero
// rectangle or a null view.
#include <memory>
#include <vector>

#include "platform/macos/appkit/geometry.h"

namespace appkit {

class view_object {
 public:
  virtual ~view_object() = default;
  // Two handles name the same view when their identities are equal (a backend may hand out
  // several objects for one native view).
  virtual const void* identity() const { return this; }
  virtual bool hidden_or_has_hidden_ancestor() const = 0;
  virtual bool enabled() const = 0;
  // In the superview's coordinates; for a view without a superview, in window coordinates.
  virtual ns_rect frame() const = 0;
  // In the view's own coordinates.
  virtual ns_rect bounds() const = 0;
  virtual std::shared_ptr<view_object> superview() const = 0;
  // Back to front: the last one is drawn over the others and is hit first.
  virtual std::vector<std::shared_ptr<view_object>> subviews() const = 0;
  // A button acts as if clicked; other views do nothing.
  virtual void perform_click() = 0;
};

using ns_view = std::shared_ptr<view_object>;

bool same_view(const ns_view& a, const ns_view& b);

bool is_hidden_or_has_hidden_ancestor(const ns_view& v);
bool is_enabled(const ns_view& v);
ns_rect frame(const ns_view& v);
ns_rect bounds(const ns_view& v);
ns_view superview(const ns_view& v);
// Converts a rectangle in v's coordinates to `to`'s; a null `to` means window coordinates.
ns_rect convert_rect_to_view(const ns_view& v, ns_rect r, const ns_view& to);
// The farthest descendant of v (or v itself) that contains the point, given in v's
// superview's coordinates; null when the point is outside v or v is hidden.
ns_view hit_test(const ns_view& v, ns_point p);
// The sender plays no part in the views served here.
void perform_click(const ns_view& button);

}  // namespace appkit
