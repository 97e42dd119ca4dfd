// Where a GtkWindow is and how it is shown, for window-state persistence, in physical
// pixels: the outer frame's position (what the window manager places) and the inner size.
//
// gtk_window_get_position and gtk_window_move both speak of the frame's top-left corner
// (north-west gravity), so a position read here and set again lands in the same place, with
// or without a window-manager frame around the window.
#include <algorithm>

#include "platform/shell/gtk/gtk_window.h"

namespace webshell::gtk {

namespace {

const char* const window_gone = "the window is gone";

// States whose change is a state change of the window; focus and tiling are not.
constexpr int watched_states = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                               GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN;

}  // namespace

result<window_geometry> gtk_window::geometry() const {
  if (!window_) return failure(window_gone);
  GtkWindow* win = GTK_WINDOW(window_);
  const int scale = gtk_widget_get_scale_factor(window_);
  window_geometry g;
  if (!gtk_widget_get_mapped(window_) && last_shown_) {
    // Hidden: GTK forgets where the window was and would answer with where it would put it.
    g = *last_shown_;
  } else {
    int x = 0, y = 0, w = 0, h = 0;
    // Before the first map these are what was asked for: the configured size, a restored
    // place.
    gtk_window_get_position(win, &x, &y);
    gtk_window_get_size(win, &w, &h);
    g.x = x * scale;
    g.y = y * scale;
    g.width = w * scale;
    g.height = h * scale;
    g.maximized = want_maximized_;
    g.fullscreen = want_fullscreen_;
    if (gtk_widget_get_mapped(window_)) {
      if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
        GdkWindowState st = gdk_window_get_state(gdk);
        g.maximized = st & GDK_WINDOW_STATE_MAXIMIZED;
        g.fullscreen = st & GDK_WINDOW_STATE_FULLSCREEN;
      }
      last_shown_ = g;
    }
  }
  g.visible = gtk_widget_get_visible(window_);
  g.decorated = decorated_;
  return g;
}

result<std::vector<monitor_area>> gtk_window::monitors() const {
  if (!window_) return failure(window_gone);
  // One coordinate space with the window's own geometry: the window's scale, which under
  // X11 is the same for every monitor.
  const int scale = gtk_widget_get_scale_factor(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<monitor_area> out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (!m) continue;
    GdkRectangle work;
    gdk_monitor_get_workarea(m, &work);
    monitor_area a{work.x * scale, work.y * scale, work.width * scale, work.height * scale};
    // The primary monitor first: a window that is off every monitor is brought onto it.
    if (m == primary) out.insert(out.begin(), a);
    else out.push_back(a);
  }
  return out;
}

status gtk_window::set_geometry(const window_geometry& g, unsigned fields) {
  if (!window_) return status::failure(window_gone);
  namespace f = window_geometry_fields;
  GtkWindow* win = GTK_WINDOW(window_);
  const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  const bool mapped = gtk_widget_get_mapped(window_);
  // Out of full screen and maximised first: the size and place below are the normal ones,
  // which a maximised window keeps for when it is restored.
  if (fields & f::fullscreen && !g.fullscreen) {
    gtk_window_unfullscreen(win);
    want_fullscreen_ = false;
  }
  if (fields & f::maximized && !g.maximized) {
    gtk_window_unmaximize(win);
    want_maximized_ = false;
  }
  if (fields & f::size && g.width > 0 && g.height > 0)
    gtk_window_resize(win, std::max(1, g.width / scale), std::max(1, g.height / scale));
  // Under Wayland the compositor places windows and ignores this; under X11 the window
  // manager is asked, and a window not yet mapped is created there.
  if (fields & f::position) gtk_window_move(win, g.x / scale, g.y / scale);
  if (fields & f::maximized && g.maximized) {
    gtk_window_maximize(win);
    want_maximized_ = true;
  }
  if (fields & f::fullscreen && g.fullscreen) {
    gtk_window_fullscreen(win);
    want_fullscreen_ = true;
  }
  if (fields & f::decorations) {
    decorated_ = g.decorated;
    // An overlay title bar is the window's own and stays: there is no system frame under it
    // to switch on or off.
    if (system_title_bar_) gtk_window_set_decorated(win, g.decorated);
  }
  if (!mapped && last_shown_) {
    // A hidden window reads back what it was given.
    if (fields & f::size && g.width > 0 && g.height > 0)
      last_shown_->width = g.width, last_shown_->height = g.height;
    if (fields & f::position) last_shown_->x = g.x, last_shown_->y = g.y;
    if (fields & f::maximized) last_shown_->maximized = g.maximized;
    if (fields & f::fullscreen) last_shown_->fullscreen = g.fullscreen;
  }
  if (fields & f::visible) return g.visible ? show() : hide();
  return status::success();
}

void gtk_window::creation_done() {
  if (window_ && pending_show_) (void)show();
}

gboolean gtk_window::on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer p) {
  if (ev->changed_mask & watched_states)
    static_cast<gtk_window*>(p)->report(window_event::kind::state_changed);
  return FALSE;
}

}  // namespace webshell::gtk
