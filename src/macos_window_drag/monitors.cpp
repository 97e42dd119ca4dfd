#include "src/macos_window_drag/monitors.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/macos/appkit/monitor.h"
#include "src/macos_window_drag/buttons.h"
#include "src/macos_window_drag/hover.h"

namespace drelk {

using namespace appkit;

namespace {

// The platform calls the handlers directly: nothing may be thrown back into it, and a
// handler that fails has left the window in an unknown state, so the process ends.
template <class F>
ns_event guarded(const char* name, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "drelk: %s handler failed: %s\n", name, ex.what());
  } catch (...) {
    std::fprintf(stderr, "drelk: %s handler failed\n", name);
  }
  std::fflush(stderr);
  std::abort();
}

// The event's window when it is the main window; events of other windows pass untouched.
ns_window main_window_of(const ns_event& e) {
  ns_window w = event_window(e);
  return is_main_window(w) ? w : nullptr;
}

}  // namespace

bool in_overlay_titlebar(double content_height, ns_point p) {
  double d = content_height - p.y;
  return d >= 0 && d <= DRAG_BAND;
}

ns_event on_left_mouse_down(const ns_event& e) {
  return guarded("mouse-down", [&]() -> ns_event {
    if (!e) return nullptr;
    ns_window w = main_window_of(e);
    if (!w) return e;
    ns_point p = location_in_window(e);
    if (ns_view b = standard_button_at(w, p)) {
      // Uncovered, the button takes the click itself; covered by web content, it would
      // never see it, so it is clicked here and the page does not get the press.
      if (view_is_inside(theme_hit(w, p), b)) return e;
      perform_click(b);
      return nullptr;
    }
    if (!DRAG_HOVER.load(std::memory_order_acquire)) return e;
    perform_window_drag_with_event(w, e);
    return nullptr;
  });
}

ns_event on_left_mouse_dragged(const ns_event& e) {
  return guarded("mouse-dragged", [&]() -> ns_event {
    if (!e) return nullptr;
    ns_window w = main_window_of(e);
    if (!w) return e;
    ns_point p = location_in_window(e);
    if (standard_button_at(w, p)) return e;
    ns_view content = content_view(w);
    if (!content) return e;
    if (!in_overlay_titlebar(bounds(content).size.height, p)) return e;
    perform_window_drag_with_event(w, e);
    return nullptr;
  });
}

void install() {
  // The monitors are never removed, so their tokens are not kept.
  (void)add_local_monitor_for_events_matching_mask(left_mouse_down_mask, on_left_mouse_down);
  (void)add_local_monitor_for_events_matching_mask(left_mouse_dragged_mask, on_left_mouse_dragged);
}

}  // namespace drelk
