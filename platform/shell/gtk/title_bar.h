#pragma once
// The overlay title bar of a GTK window: the webview spans the whole undecorated window, the
// three standard buttons are drawn over it at the configured inset, and thin edges keep the
// window resizable with the mouse.
#include <gtk/gtk.h>

#include "platform/shell/context.h"

namespace webshell::gtk {

// Size of each standard button and the distance from one button's left edge to the next's.
inline constexpr int window_button_size = 16;
inline constexpr int window_button_step = 20;
// Width of the resize edges, and the side of the square resize corners.
inline constexpr int resize_edge = 4;
inline constexpr int resize_corner = 12;

// Puts the view into the (undecorated) window under an overlay title bar, and serves the
// window, its buttons and its mouse events to the AppKit calls.
void add_overlay_title_bar(GtkWindow* window, GtkWidget* view, const window_config& cfg);

}  // namespace webshell::gtk
