#pragma once
// Dragging the window from its overlay title bar and from the page's drag region, and clicks
// on the standard window buttons that web content covers: two application-local monitors
// that see every left mouse down and left mouse dragged before the page does.
#include "platform/macos/appkit/event.h"

namespace drelk {

// Points below the top edge of the content view in which a drag moves the window, both ends
// included.
inline constexpr double DRAG_BAND = 36.0;

// Adds both monitors; they act until the process ends. Cannot fail.
void install();

// The monitors' handlers: each gives the event back to let it go on, or null when it took
// the event (a button click it performed, or a window drag it started).
appkit::ns_event on_left_mouse_down(const appkit::ns_event& e);
appkit::ns_event on_left_mouse_dragged(const appkit::ns_event& e);

// Whether a point in window coordinates lies in the drag band of a content view of the
// given height; NaN is not.
bool in_overlay_titlebar(double content_height, appkit::ns_point p);

}  // namespace drelk
