/*
 * Forwards each window call to its backend after a null check, so a null window answers false or
 * null and ignores drags. Windows are compared by backend identity, so two handles for one native
 * window count as equal.
 */
#include "platform/macos/appkit/window.h"

namespace appkit {

bool same_window(const ns_window& a, const ns_window& b) {
  if (!a || !b) return !a && !b;
  return a->identity() == b->identity();
}

bool is_main_window(const ns_window& w) { return w && w->is_main(); }
ns_view standard_window_button(const ns_window& w, window_button kind) {
  return w ? w->standard_button(kind) : nullptr;
}
ns_view content_view(const ns_window& w) { return w ? w->content_view() : nullptr; }
void perform_window_drag_with_event(const ns_window& w, const ns_event& e) {
  if (w && e) w->perform_drag(e);
}

}  // namespace appkit
