#pragma once
// GTK windows served as the windows, views and events of the calls in platform/macos/appkit:
// widgets are views (window coordinates from the toplevel's bottom-left corner), the focused
// toplevel is the main window, a window drag is a move by the window manager, and a
// window's left-mouse events go through the local monitors before any widget sees them.
#include <gtk/gtk.h>

#include <array>

#include "platform/macos/appkit/event.h"
#include "platform/macos/appkit/view.h"
#include "platform/macos/appkit/window.h"

namespace appkit::gtk {

struct window_parts {
  GtkWidget* content_view = nullptr;
  std::array<GtkWidget*, 3> buttons{};  // close, miniaturize, zoom; null when absent
};

// Serves the toplevel through the calls and routes its left-mouse events through the local
// monitors. Once per window; the parts are its descendants. Main thread only.
void attach_window(GtkWindow* window, window_parts parts);

// Marks a widget as part of the window's frame (a resize edge): its mouse events are the
// frame's own and bypass the monitors, as those of a decorated window's frame do.
void mark_frame_part(GtkWidget* widget);

// Null when the window is not attached.
ns_window window_of(GtkWindow* window);
// Null for null.
ns_view view_of(GtkWidget* widget);

}  // namespace appkit::gtk
