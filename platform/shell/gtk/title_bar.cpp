/*
 * Builds a title bar drawn over the page. The view goes into a GtkOverlay inside the window, and
 * circular close, minimize and maximize buttons sit above it at the configured inset. For
 * resizable windows, thin event boxes along the sides and corners start window-manager resize
 * drags. A title_bar record holding the maximize button and the edge boxes is attached to the
 * window and freed with it. On each window-state event, on_state looks that record up to swap the
 * maximize icon and to hide the edges while the window is maximized or fullscreen.
 */
#include "platform/shell/gtk/title_bar.h"

#include <array>
#include <string>
#include <vector>

#include "platform/macos/appkit/gtk/gtk_appkit.h"

namespace webshell::gtk {

namespace {

// Key under which the title_bar record is stored on the GtkWindow; on_state finds the record by
// this key.
const char* const parts_key = "drelk-title-bar";

// The buttons take the desktop theme's title-button look, kept to their size: the minimum
// sizes are of the content, inside the theme's 1 px border.
const char* const button_css =
    "button.drelk-window-button { min-width: 14px; min-height: 14px; padding: 0; margin: 0;"
    " border-radius: 50%; }";

// edges stays empty for a window that is not resizable, so the visibility loop in on_state then
// has nothing to do.
struct title_bar {
  GtkWidget* zoom = nullptr;
  std::vector<GtkWidget*> edges;
  bool resizable = true;
};

void add_button_css() {
  // The flag is set only after the provider is installed, so a call made before a default screen
  // exists tries again on the next call.
  static bool done = false;
  if (done) return;
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, button_css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so this one can be dropped.
  g_object_unref(css);
  done = true;
}

void set_icon(GtkWidget* button, const char* icon) {
  GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
  // gtk_button_set_image replaces any earlier image, which lets on_state swap the icon on the same
  // button.
  gtk_image_set_pixel_size(GTK_IMAGE(image), 10);
  gtk_button_set_image(GTK_BUTTON(button), image);
}

GtkWidget* make_button(GtkOverlay* overlay, int index, const window_config& cfg, const char* kind,
                       const char* icon, bool enabled) {
  GtkWidget* b = gtk_button_new();
  set_icon(b, icon);
  GtkStyleContext* style = gtk_widget_get_style_context(b);
  for (const char* c : {"titlebutton", "circular", "drelk-window-button", kind})
    gtk_style_context_add_class(style, c);
  // Clicking a button leaves the keyboard focus in the page.
  gtk_widget_set_can_focus(b, FALSE);
  gtk_widget_set_focus_on_click(b, FALSE);
  gtk_widget_set_size_request(b, window_button_size, window_button_size);
  gtk_widget_set_halign(b, GTK_ALIGN_START);
  gtk_widget_set_valign(b, GTK_ALIGN_START);
  // Buttons are laid left to right from the inset, one step apart. With traffic_light_x 12, the
  // maximize button at index 2 starts 12 + 2 × 20 = 52 px from the left.
  gtk_widget_set_margin_start(b, static_cast<int>(cfg.traffic_light_x) + index * window_button_step);
  gtk_widget_set_margin_top(b, static_cast<int>(cfg.traffic_light_y));
  gtk_widget_set_sensitive(b, enabled);
  gtk_overlay_add_overlay(overlay, b);
  return b;
}

bool is_zoomed(GtkWindow* w) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
  // Fullscreen counts as zoomed here as well as maximized, and a window that is not yet realized
  // is never zoomed.
  return g && (gdk_window_get_state(g) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
}

void on_close(GtkButton*, gpointer w) {
  // As the window manager's close button would: the close request decides.
  gtk_window_close(GTK_WINDOW(w));
}
void on_minimize(GtkButton*, gpointer w) { gtk_window_iconify(GTK_WINDOW(w)); }
void on_zoom(GtkButton*, gpointer w) {
  if (is_zoomed(GTK_WINDOW(w)))
    gtk_window_unmaximize(GTK_WINDOW(w));
  else
    gtk_window_maximize(GTK_WINDOW(w));
}

gboolean on_state(GtkWidget* w, GdkEventWindowState* ev, gpointer) {
  auto* tb = static_cast<title_bar*>(g_object_get_data(G_OBJECT(w), parts_key));
  if (!tb) return FALSE;
  // The state being entered, carried by the event, decides here rather than a query of the window.
  bool zoomed = ev->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  set_icon(tb->zoom, zoomed ? "window-restore-symbolic" : "window-maximize-symbolic");
  // A maximised window has no edges to pull.
  for (GtkWidget* e : tb->edges) gtk_widget_set_visible(e, tb->resizable && !zoomed);
  return FALSE;
}

struct edge_spec {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign halign, valign;
  int width, height;  // -1: the window's whole side
};

gboolean on_edge_press(GtkWidget* box, GdkEventButton* ev, gpointer) {
  // Only a single press of the primary button starts a drag; double-clicks and other buttons fall
  // through.
  if (ev->type != GDK_BUTTON_PRESS || ev->button != 1) return FALSE;
  auto edge = static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "drelk-edge")));
  GtkWidget* top = gtk_widget_get_toplevel(box);
  if (!GTK_IS_WINDOW(top)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(top), edge, static_cast<gint>(ev->button),
                               static_cast<gint>(ev->x_root), static_cast<gint>(ev->y_root), ev->time);
  // Returning TRUE keeps the press from reaching the page under the edge.
  return TRUE;
}

// A cursor can only be set once the box has its own GdkWindow, which exists from realize on. The
// window keeps the cursor, so this reference is released.
void on_edge_realize(GtkWidget* box, gpointer name) {
  GdkWindow* g = gtk_widget_get_window(box);
  GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(box), static_cast<const char*>(name));
  if (g && c) gdk_window_set_cursor(g, c);
  if (c) g_object_unref(c);
}

GtkWidget* make_edge(GtkOverlay* overlay, const edge_spec& s) {
  GtkWidget* box = gtk_event_box_new();
  // Its own window carries the cursor; it draws nothing over the page.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
  // App-paintable keeps GTK from painting the box's background, so the page shows through.
  gtk_widget_set_app_paintable(box, TRUE);
  gtk_widget_set_halign(box, s.halign);
  gtk_widget_set_valign(box, s.valign);
  gtk_widget_set_size_request(box, s.width, s.height);
  // The edge is stored on the box as an integer and read back in on_edge_press.
  g_object_set_data(G_OBJECT(box), "drelk-edge", GINT_TO_POINTER(static_cast<int>(s.edge)));
  g_signal_connect(box, "button-press-event", G_CALLBACK(on_edge_press), nullptr);
  g_signal_connect(box, "realize", G_CALLBACK(on_edge_realize), const_cast<char*>(s.cursor));
  appkit::gtk::mark_frame_part(box);
  // Shown and hidden with the window's state only, not by showing the whole window.
  gtk_widget_set_no_show_all(box, TRUE);
  gtk_widget_show(box);
  gtk_overlay_add_overlay(overlay, box);
  return box;
}

}  // namespace

void add_overlay_title_bar(GtkWindow* window, GtkWidget* view, const window_config& cfg) {
  add_button_css();
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  GtkOverlay* o = GTK_OVERLAY(overlay);

  auto* tb = new title_bar;
  tb->resizable = cfg.resizable;
  GtkWidget* close = make_button(o, 0, cfg, "close", "window-close-symbolic", cfg.closable);
  GtkWidget* minimize = make_button(o, 1, cfg, "minimize", "window-minimize-symbolic", cfg.minimizable);
  tb->zoom = make_button(o, 2, cfg, "maximize", "window-maximize-symbolic", cfg.maximizable && cfg.resizable);
  g_signal_connect(close, "clicked", G_CALLBACK(on_close), window);
  g_signal_connect(minimize, "clicked", G_CALLBACK(on_minimize), window);
  g_signal_connect(tb->zoom, "clicked", G_CALLBACK(on_zoom), window);

  // Corners last: they lie over the ends of the edges.
  const int e = resize_edge, c = resize_corner;
  // Each corner is two boxes forming an L: one 12 px wide and 4 px tall along the top or bottom,
  // and one 4 px wide and 12 px tall along the side. Both boxes start the same diagonal resize.
  const edge_spec edges[] = {
      {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START, -1, e},
      {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END, -1, e},
      {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL, e, -1},
      {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL, e, -1},
      {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, c, e},
      {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, e, c},
      {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, c, e},
      {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, e, c},
      {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, c, e},
      {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, e, c},
      {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, c, e},
      {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, e, c},
  };
  // A window that is not resizable gets no edge boxes at all, so later state changes have none to
  // show.
  if (cfg.resizable)
    for (const auto& s : edges) tb->edges.push_back(make_edge(o, s));

  // The record lives as long as the window: the destroy function frees it when the data is
  // replaced or the window is finalized.
  g_object_set_data_full(G_OBJECT(window), parts_key, tb, [](gpointer p) { delete static_cast<title_bar*>(p); });
  // No user data is passed; on_state reads the record from the window itself.
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
  appkit::gtk::attach_window(window, {view, {close, minimize, tb->zoom}});
}

}  // namespace webshell::gtk
