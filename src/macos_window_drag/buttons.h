#pragma once
// The standard window buttons under a point, and whether a click there reaches them.
#include "platform/macos/appkit/view.h"
#include "platform/macos/appkit/window.h"

namespace drelk {

// Points around a button's frame that still count as the button, on every side.
inline constexpr double BUTTON_MARGIN = 2.0;

// The first of close, miniaturize and zoom whose frame, grown by the margin (edges
// included), holds the point given in window coordinates. Hidden and disabled buttons and
// buttons outside any view are skipped; a NaN coordinate matches nothing.
appkit::ns_view standard_button_at(const appkit::ns_window& window, appkit::ns_point p);

// The view that the window's frame view (the content view's superview) hits at the point, or
// null when there is no content view, no frame view or nothing there.
appkit::ns_view theme_hit(const appkit::ns_window& window, appkit::ns_point p);

// Whether v is `ancestor` or lies inside it.
bool view_is_inside(const appkit::ns_view& v, const appkit::ns_view& ancestor);

}  // namespace drelk
