/*
 * Guards each view call so that a null view answers the way a message to nil does. It converts
 * points between view and window coordinates by walking the superview chain: going up it adds each
 * frame origin minus bounds origin, and coming down it undoes the same step. convert_rect_to_view
 * and hit_test are both built on these conversions.
 */
#include "platform/macos/appkit/view.h"

namespace appkit {

namespace {

// A point in v's coordinates, given in its superview's (or the window's).
ns_point from_superview(const view_object& v, ns_point p) {
  ns_rect f = v.frame(), b = v.bounds();
  return {p.x - f.origin.x + b.origin.x, p.y - f.origin.y + b.origin.y};
}

// A point in v's coordinates, in window coordinates.
ns_point to_window(const ns_view& v, ns_point p) {
  for (ns_view at = v; at; at = at->superview()) {
    ns_rect f = at->frame(), b = at->bounds();
    // Example: the point (2,3) in a button framed at (14,14), inside a title bar framed at
    // (0,788), comes out as (16,805) in window coordinates.
    p = {p.x - b.origin.x + f.origin.x, p.y - b.origin.y + f.origin.y};
  }
  return p;
}

ns_point from_window(const ns_view& v, ns_point p) {
  // The chain from the window down to v, applied top first.
  std::vector<ns_view> chain;
  for (ns_view at = v; at; at = at->superview()) chain.push_back(at);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = from_superview(**it, p);
  return p;
}

}  // namespace

bool same_view(const ns_view& a, const ns_view& b) {
  // Two null handles count as the same view; a null handle and a real view never do.
  if (!a || !b) return !a && !b;
  return a->identity() == b->identity();
}

bool is_hidden_or_has_hidden_ancestor(const ns_view& v) {
  return v && v->hidden_or_has_hidden_ancestor();
}
bool is_enabled(const ns_view& v) { return v && v->enabled(); }
ns_rect frame(const ns_view& v) { return v ? v->frame() : ns_rect{}; }
ns_rect bounds(const ns_view& v) { return v ? v->bounds() : ns_rect{}; }
ns_view superview(const ns_view& v) { return v ? v->superview() : nullptr; }

ns_rect convert_rect_to_view(const ns_view& v, ns_rect r, const ns_view& to) {
  if (!v) return {};
  ns_point o = to_window(v, r.origin);
  // Only the origin is converted; the size carries over unchanged.
  if (to) o = from_window(to, o);
  return {o, r.size};
}

ns_view hit_test(const ns_view& v, ns_point p) {
  if (!v || v->hidden_or_has_hidden_ancestor()) return nullptr;
  // The point is first tested against v's frame, which is in the superview's coordinates, and only
  // then moved into v's own coordinates for the subviews.
  if (!point_in_rect(p, v->frame())) return nullptr;
  ns_point local = from_superview(*v, p);
  auto subs = v->subviews();
  // Walks from the last subview to the first, so the topmost subview that contains the point wins.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (ns_view hit = hit_test(*it, local)) return hit;
  return v;
}

void perform_click(const ns_view& button) {
  if (button) button->perform_click();
}

}  // namespace appkit
