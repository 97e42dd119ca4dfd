// What the page's window queries read from the GtkWindow, in physical pixels.
#include "platform/shell/gtk/gtk_window.h"

namespace webshell::gtk {

namespace {

// Converts a monitor's geometry and work area from GDK's logical units to physical pixels by the
// monitor's own scale factor. For example, a 1920×1080 monitor at x=1920 with scale 2 becomes
// 3840×2160 at x=3840. A monitor with no model gets an empty name.
monitor_info monitor_of(GdkMonitor* m) {
  monitor_info info;
  int scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle g, w;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &w);
  const char* model = gdk_monitor_get_model(m);
  info.name = model ? model : "";
  info.x = g.x * scale;
  info.y = g.y * scale;
  info.width = static_cast<unsigned>(g.width * scale);
  info.height = static_cast<unsigned>(g.height * scale);
  info.work_x = w.x * scale;
  info.work_y = w.y * scale;
  info.work_width = static_cast<unsigned>(w.width * scale);
  info.work_height = static_cast<unsigned>(w.height * scale);
  info.scale_factor = scale;
  return info;
}

// The theme the window is drawn with: the dark variant asked for, or a theme named dark.
bool dark_theme(GtkWidget* w) {
  GtkSettings* settings = gtk_widget_get_settings(w);
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  // g_object_get hands back its own copy of the theme name, which is freed below whatever the
  // result. A name ending in "-dark", compared case-sensitively, counts as dark, and so does the
  // prefer-dark setting on its own.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  g_free(name);
  return dark;
}

}  // namespace

// Every position and size is the logical value times the window's scale factor. With scale 2, a
// window at (100, 50) reports its outer corner at (200, 100). The call fails only when window_ is
// null.
result<window_facts> gtk_window::facts() const {
  if (!window_) return failure("window is gone");
  GtkWindow* win = GTK_WINDOW(window_);
  window_facts f;
  const int scale = gtk_widget_get_scale_factor(window_);
  f.scale_factor = scale;
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(win, &x, &y);
  gtk_window_get_size(win, &w, &h);
  f.outer_x = x * scale;
  f.outer_y = y * scale;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk) {
    GdkRectangle frame;
    // Once the GdkWindow exists, the frame extents, which include any window-manager decoration,
    // replace the position read above as the outer rectangle. The origin below is the client
    // area's top-left corner on the screen.
    gdk_window_get_frame_extents(gdk, &frame);
    f.outer_x = frame.x * scale;
    f.outer_y = frame.y * scale;
    f.outer_width = static_cast<unsigned>(frame.width * scale);
    f.outer_height = static_cast<unsigned>(frame.height * scale);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    f.inner_x = ox * scale;
    f.inner_y = oy * scale;
    GdkWindowState st = gdk_window_get_state(gdk);
    f.minimized = st & GDK_WINDOW_STATE_ICONIFIED;
    f.maximized = st & GDK_WINDOW_STATE_MAXIMIZED;
    f.fullscreen = st & GDK_WINDOW_STATE_FULLSCREEN;
    f.always_on_top = st & GDK_WINDOW_STATE_ABOVE;
  } else {
    // Without a GdkWindow there is no frame to measure, so the inner corner is taken to be the
    // outer one, and further down the outer size is taken from the inner size.
    f.inner_x = f.outer_x;
    f.inner_y = f.outer_y;
  }
  f.inner_width = static_cast<unsigned>(w * scale);
  f.inner_height = static_cast<unsigned>(h * scale);
  if (!gdk) {
    f.outer_width = f.inner_width;
    f.outer_height = f.inner_height;
  }
  f.focused = gtk_window_is_active(win);
  f.visible = gtk_widget_get_visible(window_);
  f.decorated = gtk_window_get_decorated(win);
  f.resizable = gtk_window_get_resizable(win);
  // GTK has no separate switch: a resizable window can be maximized, every normal window
  // can be minimized.
  f.maximizable = f.resizable;
  f.minimizable = true;
  f.closable = gtk_window_get_deletable(win);
  f.enabled = gtk_widget_is_sensitive(window_);
  const char* title = gtk_window_get_title(win);
  f.title = title ? title : "";
  f.dark = dark_theme(window_);

  GdkDisplay* display = gtk_widget_get_display(window_);
  // The current monitor stays unset when the window has no GdkWindow.
  GdkMonitor* current = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (!m) continue;
    // The index is taken before the push, so it is the position the monitor gets in f.monitors.
    // Skipped null monitors leave no gap, so indices count only the monitors listed.
    if (m == current) f.current_monitor = f.monitors.size();
    if (m == primary) f.primary_monitor = f.monitors.size();
    f.monitors.push_back(monitor_of(m));
  }
  // If no listed monitor matched the primary one, the first listed monitor is reported as primary.
  // With no monitors, the field is left as it was.
  if (!f.primary_monitor && !f.monitors.empty()) f.primary_monitor = 0;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) {
    int px = 0, py = 0;
    gdk_device_get_position(pointer, nullptr, &px, &py);
    // The pointer position is scaled by the window's factor, not by that of the monitor the
    // pointer is on.
    f.cursor = std::make_pair(px * scale, py * scale);
  }
  return f;
}

status gtk_window::toggle_maximize() {
  if (!window_) return status::failure("window is gone");
  GtkWindow* win = GTK_WINDOW(window_);
  // Reads the maximized flag at call time and asks for the opposite; the window changes when the
  // window manager applies the request.
  if (gtk_window_is_maximized(win)) gtk_window_unmaximize(win);
  else gtk_window_maximize(win);
  return status::success();
}

}  // namespace webshell::gtk
