// The overlay title bar of the GTK backend as the AppKit calls see it: its buttons' frames in
// window coordinates, hit tests, the configuration's switches, and the window's left-mouse
// events reaching the local monitors before any widget. Needs an X display (run under
// tests/e2e/xvfb_run.sh); no window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/macos/appkit/gtk/gtk_appkit.h"
#include "platform/macos/appkit/monitor.h"
#include "platform/shell/gtk/title_bar.h"

namespace webshell::gtk {
namespace {

using namespace appkit;
using appkit::gtk::window_of;

constexpr int width = 640, height = 400;

void pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(5000);
  }
}

class TitleBar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    for (auto& m : monitors) remove_monitor(m);
  }

  void open(window_config cfg = {}) {
    cfg.traffic_light_x = 14;
    cfg.traffic_light_y = 22;
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, width, height);
    content = gtk_event_box_new();
    gtk_widget_add_events(content, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(content, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) {
                       static_cast<TitleBar*>(p)->content_presses.push_back(e->type);
                       return FALSE;
                     }), this);
    add_overlay_title_bar(window, content, cfg);
    gtk_widget_show_all(GTK_WIDGET(window));
    pump_until([&] {
      return gtk_widget_get_mapped(content) && gtk_widget_get_allocated_width(content) == width &&
             gtk_widget_get_allocated_height(content) == height;
    });
    ASSERT_EQ(gtk_widget_get_allocated_width(content), width);
  }

  ns_rect button_in_window(window_button kind) {
    ns_view b = standard_window_button(window_of(window), kind);
    return convert_rect_to_view(superview(b), frame(b), nullptr);
  }

  // Puts a left-button event at (x, y) from the window's top-left corner into GDK's queue,
  // as the X server would deliver it to the widget's window, and runs the loop over it.
  void put(GdkEventType type, GtkWidget* on, int x, int y, guint32 time, guint state = 0) {
    GdkWindow* target = gtk_widget_get_window(on);
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window));
    int ox = 0, oy = 0, tx = 0, ty = 0;
    gdk_window_get_origin(top, &ox, &oy);
    gdk_window_get_origin(target, &tx, &ty);
    GdkEvent* e = gdk_event_new(type);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
    if (type == GDK_MOTION_NOTIFY) {
      e->motion.window = GDK_WINDOW(g_object_ref(target));
      e->motion.x = ox + x - tx, e->motion.y = oy + y - ty;
      e->motion.x_root = ox + x, e->motion.y_root = oy + y;
      e->motion.time = time, e->motion.state = state;
    } else {
      e->button.window = GDK_WINDOW(g_object_ref(target));
      e->button.button = 1;
      e->button.x = ox + x - tx, e->button.y = oy + y - ty;
      e->button.x_root = ox + x, e->button.y_root = oy + y;
      e->button.time = time, e->button.state = state;
    }
    gdk_event_put(e);
    gdk_event_free(e);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  GtkWindow* window = nullptr;
  GtkWidget* content = nullptr;
  std::vector<GdkEventType> content_presses;
  std::vector<monitor> monitors;
};

TEST_F(TitleBar, ButtonsSitAtTheInsetAndHitTestsFindThem) {
  ASSERT_NO_FATAL_FAILURE(open());
  ns_window w = window_of(window);
  ASSERT_TRUE(w);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ns_rect r = button_in_window(static_cast<window_button>(i));
    EXPECT_EQ(r.origin.x, 14 + i * window_button_step);
    EXPECT_EQ(r.origin.y, height - 22 - window_button_size);
    EXPECT_EQ(r.size.width, window_button_size);
    EXPECT_EQ(r.size.height, window_button_size);
    ns_view b = standard_window_button(w, static_cast<window_button>(i));
    EXPECT_TRUE(is_enabled(b));
    EXPECT_FALSE(is_hidden_or_has_hidden_ancestor(b));
    // The frame view (the content view's superview's chain) hits the button, or its glyph.
    ns_view hit = hit_test(superview(content_view(w)), {r.origin.x + 8, r.origin.y + 8});
    bool inside = false;
    for (ns_view at = hit; at; at = superview(at)) inside = inside || same_view(at, b);
    EXPECT_TRUE(inside);
  }
  ns_view content_v = content_view(w);
  EXPECT_EQ(bounds(content_v).size.width, width);
  EXPECT_EQ(bounds(content_v).size.height, height);
  EXPECT_TRUE(same_view(hit_test(superview(content_v), {300, 200}), content_v));
  // A resize edge lies over the page's border.
  EXPECT_FALSE(same_view(hit_test(superview(content_v), {300, 1}), content_v));
}

TEST_F(TitleBar, SwitchesOfTheConfigurationDisableButtonsAndDropTheEdges) {
  window_config cfg;
  cfg.closable = false;
  cfg.resizable = false;
  ASSERT_NO_FATAL_FAILURE(open(cfg));
  ns_window w = window_of(window);
  EXPECT_FALSE(is_enabled(standard_window_button(w, window_button::close)));
  EXPECT_TRUE(is_enabled(standard_window_button(w, window_button::miniaturize)));
  EXPECT_FALSE(is_enabled(standard_window_button(w, window_button::zoom)));
  ns_view content_v = content_view(w);
  EXPECT_TRUE(same_view(hit_test(superview(content_v), {300, 1}), content_v));
}

TEST_F(TitleBar, LeftMouseEventsReachTheMonitorsFirstInWindowCoordinates) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct seen_event {
    event_type type;
    ns_point at;
    bool ours;  // the event names this window
  };
  std::vector<seen_event> seen;
  bool swallow = false;
  monitors.push_back(add_local_monitor_for_events_matching_mask(
      left_mouse_down_mask | left_mouse_up_mask | left_mouse_dragged_mask, [&](const ns_event& e) -> ns_event {
        seen.push_back({e->type(), location_in_window(e), same_window(event_window(e), window_of(window))});
        return swallow ? nullptr : e;
      }));

  // Passed on: the page's widget gets the press.
  put(GDK_BUTTON_PRESS, content, 100, 50, 1000);
  put(GDK_MOTION_NOTIFY, content, 110, 52, 1010, GDK_BUTTON1_MASK);
  put(GDK_MOTION_NOTIFY, content, 120, 54, 1020);  // no button held: not a drag
  put(GDK_BUTTON_RELEASE, content, 120, 54, 1030, GDK_BUTTON1_MASK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, event_type::left_mouse_down);
  EXPECT_EQ(seen[0].at.x, 100);
  EXPECT_EQ(seen[0].at.y, height - 50);
  EXPECT_TRUE(seen[0].ours);
  EXPECT_EQ(seen[1].type, event_type::left_mouse_dragged);
  EXPECT_EQ(seen[1].at.y, height - 52);
  EXPECT_EQ(seen[2].type, event_type::left_mouse_up);
  EXPECT_EQ(content_presses, std::vector<GdkEventType>{GDK_BUTTON_PRESS});

  // Swallowed: neither the press, GTK's double-click event for it, nor its release reach
  // the widget, and the monitors see the press once.
  seen.clear();
  content_presses.clear();
  swallow = true;
  put(GDK_BUTTON_PRESS, content, 200, 60, 2000);
  put(GDK_2BUTTON_PRESS, content, 200, 60, 2000);
  put(GDK_BUTTON_RELEASE, content, 200, 60, 2010, GDK_BUTTON1_MASK);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(content_presses.empty());

  // The window's frame (a resize edge) keeps its own presses from the monitors.
  seen.clear();
  GtkWidget* edge = nullptr;
  ns_view hit = hit_test(superview(content_view(window_of(window))), {300, height - 1.0});
  ASSERT_TRUE(hit);
  edge = static_cast<GtkWidget*>(const_cast<void*>(hit->identity()));
  put(GDK_BUTTON_PRESS, edge, 300, 1, 3000);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace webshell::gtk
