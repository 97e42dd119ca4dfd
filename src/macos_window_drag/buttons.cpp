/*
 * Hit-testing of the standard window buttons: standard_button_at grows each visible, enabled
 * button's frame, converted to window coordinates, by the margin. theme_hit asks the frame view
 * what lies under the point. view_is_inside walks superviews to tell whether that hit lands in a
 * button.
 */
#include "src/macos_window_drag/buttons.h"

namespace drelk {

using namespace appkit;

ns_view standard_button_at(const ns_window& window, ns_point p) {
  for (auto kind : {window_button::close, window_button::miniaturize, window_button::zoom}) {
    ns_view b = standard_window_button(window, kind);
    if (!b || is_hidden_or_has_hidden_ancestor(b) || !is_enabled(b)) continue;
    ns_view parent = superview(b);
    if (!parent) continue;
    // Example: a 14 x 16 frame at x 20 accepts x from 18 to 36.
    ns_rect r = convert_rect_to_view(parent, frame(b), nullptr);
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Written so that a NaN on either side fails every comparison.
    if (x - BUTTON_MARGIN <= p.x && p.x <= x + w + BUTTON_MARGIN && y - BUTTON_MARGIN <= p.y &&
        p.y <= y + h + BUTTON_MARGIN)
      return b;
  }
  return nullptr;
}

ns_view theme_hit(const ns_window& window, ns_point p) {
  ns_view content = content_view(window);
  if (!content) return nullptr;
  ns_view frame_view = superview(content);
  if (!frame_view) return nullptr;
  return hit_test(frame_view, p);
}

bool view_is_inside(const ns_view& v, const ns_view& ancestor) {
  if (!ancestor) return false;
  // The walk starts at v itself, so v equal to ancestor counts as inside, and a null v gives
  // false.
  for (ns_view at = v; at; at = superview(at))
    if (same_view(at, ancestor)) return true;
  return false;
}

}  // namespace drelk
