#include "platform/macos/appkit/gtk/gtk_appkit.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/macos/appkit/monitor.h"

namespace appkit::gtk {

namespace {

const char* const window_key = "appkit-window";
const char* const frame_part_key = "appkit-frame-part";

// A GObject pointer that turns null when the object is finalised. Not movable: GObject
// clears it at its address.
template <class T>
class weak_ref {
 public:
  explicit weak_ref(T* p = nullptr) : p_(p) {
    if (p_) g_object_add_weak_pointer(G_OBJECT(p_), reinterpret_cast<gpointer*>(&p_));
  }
  ~weak_ref() {
    if (p_) g_object_remove_weak_pointer(G_OBJECT(p_), reinterpret_cast<gpointer*>(&p_));
  }
  weak_ref(const weak_ref&) = delete;
  weak_ref& operator=(const weak_ref&) = delete;
  T* get() const { return p_; }

 private:
  T* p_;
};

struct event_deleter {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};
using event_ptr = std::unique_ptr<GdkEvent, event_deleter>;

class widget_view : public view_object {
 public:
  explicit widget_view(GtkWidget* w) : w_(w) {}

  const void* identity() const override {
    GtkWidget* w = w_.get();
    return w ? static_cast<const void*>(w) : static_cast<const void*>(this);
  }
  bool hidden_or_has_hidden_ancestor() const override {
    // Drawable: visible and mapped, which a widget is only when its ancestors are.
    GtkWidget* w = w_.get();
    return !w || !gtk_widget_is_drawable(w);
  }
  bool enabled() const override {
    GtkWidget* w = w_.get();
    return w && gtk_widget_is_sensitive(w);
  }
  ns_rect frame() const override {
    GtkWidget* w = w_.get();
    if (!w) return {};
    double width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (!parent) return {{0, 0}, {width, height}};  // the toplevel spans the window
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(w, parent, 0, 0, &x, &y)) return {};
    double parent_height = gtk_widget_get_allocated_height(parent);
    return {{double(x), parent_height - (y + height)}, {width, height}};
  }
  ns_rect bounds() const override {
    GtkWidget* w = w_.get();
    if (!w) return {};
    return {{0, 0},
            {double(gtk_widget_get_allocated_width(w)), double(gtk_widget_get_allocated_height(w))}};
  }
  ns_view superview() const override {
    GtkWidget* w = w_.get();
    return w ? view_of(gtk_widget_get_parent(w)) : nullptr;
  }
  std::vector<ns_view> subviews() const override {
    std::vector<ns_view> out;
    GtkWidget* w = w_.get();
    // forall, not foreach: a button's own label or image is one of its subviews. The order
    // is the drawing order (an overlay's main child first).
    if (w && GTK_IS_CONTAINER(w))
      gtk_container_forall(
          GTK_CONTAINER(w),
          [](GtkWidget* child, gpointer p) { static_cast<std::vector<ns_view>*>(p)->push_back(view_of(child)); },
          &out);
    return out;
  }
  void perform_click() override {
    GtkWidget* w = w_.get();
    if (w && GTK_IS_BUTTON(w) && gtk_widget_is_sensitive(w)) gtk_button_clicked(GTK_BUTTON(w));
  }

 private:
  weak_ref<GtkWidget> w_;
};

class gdk_event_object;

class gtk_window_object : public window_object, public std::enable_shared_from_this<gtk_window_object> {
 public:
  gtk_window_object(GtkWindow* w, const window_parts& parts) : window_(w), content_(parts.content_view) {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
      buttons_[i] = std::make_unique<weak_ref<GtkWidget>>(parts.buttons[i]);
  }

  const void* identity() const override {
    GtkWindow* w = window_.get();
    return w ? static_cast<const void*>(w) : static_cast<const void*>(this);
  }
  bool is_main() const override {
    GtkWindow* w = window_.get();
    return w && gtk_window_is_active(w);
  }
  ns_view standard_button(window_button kind) const override {
    return view_of(buttons_.at(static_cast<std::size_t>(kind))->get());
  }
  ns_view content_view() const override { return view_of(content_.get()); }
  void perform_drag(const ns_event& e) override;

  GtkWindow* gtk() const { return window_.get(); }

  // The last left press went to a monitor and not to the widgets: its release and GTK's
  // double-click events for it go nowhere either.
  bool press_taken = false;
  guint32 press_time = 0;

 private:
  weak_ref<GtkWindow> window_;
  weak_ref<GtkWidget> content_;
  std::array<std::unique_ptr<weak_ref<GtkWidget>>, 3> buttons_;
};

class gdk_event_object : public event_object {
 public:
  gdk_event_object(event_type type, const GdkEvent* e, std::shared_ptr<gtk_window_object> w)
      : type_(type), event_(gdk_event_copy(e)), window_(std::move(w)) {
    // The place is fixed now: the window may move while the event is handled.
    GtkWindow* gw = window_->gtk();
    GdkWindow* top = gw ? gtk_widget_get_window(GTK_WIDGET(gw)) : nullptr;
    double rx = 0, ry = 0;
    if (top && gdk_event_get_root_coords(e, &rx, &ry)) {
      int ox = 0, oy = 0;
      gdk_window_get_origin(top, &ox, &oy);
      double height = gtk_widget_get_allocated_height(GTK_WIDGET(gw));
      at_ = {rx - ox, height - (ry - oy)};
    }
  }
  event_type type() const override { return type_; }
  ns_window window() const override { return window_; }
  ns_point location_in_window() const override { return at_; }
  const GdkEvent* gdk() const { return event_.get(); }

 private:
  event_type type_;
  event_ptr event_;
  std::shared_ptr<gtk_window_object> window_;
  ns_point at_;
};

void gtk_window_object::perform_drag(const ns_event& e) {
  auto* ge = dynamic_cast<const gdk_event_object*>(e.get());
  GtkWindow* w = window_.get();
  if (!ge || !w) return;  // only the window's own events know the pointer and the time
  const GdkEvent* ev = ge->gdk();
  guint button = 0;
  if (!gdk_event_get_button(ev, &button)) button = 1;  // a drag: the left button is held
  double rx = 0, ry = 0;
  gdk_event_get_root_coords(ev, &rx, &ry);
  gtk_window_begin_move_drag(w, static_cast<gint>(button), static_cast<gint>(rx), static_cast<gint>(ry),
                             gdk_event_get_time(ev));
}

std::shared_ptr<gtk_window_object> attached(GtkWindow* w) {
  auto* holder = w ? static_cast<std::shared_ptr<gtk_window_object>*>(g_object_get_data(G_OBJECT(w), window_key))
                   : nullptr;
  return holder ? *holder : nullptr;
}

bool in_frame_part(GtkWidget* w) {
  for (; w; w = gtk_widget_get_parent(w))
    if (g_object_get_data(G_OBJECT(w), frame_part_key)) return true;
  return false;
}

// Whether a monitor took the event, so that no widget gets it.
bool taken_by_monitors(GdkEvent* ev) {
  std::optional<event_type> type;
  switch (ev->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      if (ev->button.button != 1) return false;
      break;
    case GDK_MOTION_NOTIFY:
      if (!(ev->motion.state & GDK_BUTTON1_MASK)) return false;
      break;
    default:
      return false;
  }
  GtkWidget* target = gtk_get_event_widget(ev);
  GtkWidget* top = target ? gtk_widget_get_toplevel(target) : nullptr;
  auto win = GTK_IS_WINDOW(top) ? attached(GTK_WINDOW(top)) : nullptr;
  if (!win) return false;
  switch (ev->type) {
    case GDK_BUTTON_PRESS:
      type = event_type::left_mouse_down;
      break;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      // GTK's extra event for a double or triple click: a monitor sees each press once, as
      // its own mouse down. It follows its press, and goes where that press went.
      return win->press_taken && ev->button.time == win->press_time;
    case GDK_BUTTON_RELEASE:
      if (win->press_taken) {
        win->press_taken = false;
        return true;
      }
      type = event_type::left_mouse_up;
      break;
    default:
      type = event_type::left_mouse_dragged;
      break;
  }
  if (in_frame_part(target)) return false;
  ns_event out = dispatch_to_local_monitors(std::make_shared<gdk_event_object>(*type, ev, win));
  if (*type == event_type::left_mouse_down) {
    win->press_taken = !out;
    win->press_time = ev->button.time;
  }
  // A monitor may hand back another event; GTK can only deliver the one it has.
  return !out;
}

// In front of GTK's own dispatch: every event of the application passes here first, as
// through an application's event loop, before any widget or grab sees it.
void dispatch(GdkEvent* ev, gpointer) {
  if (!taken_by_monitors(ev)) gtk_main_do_event(ev);
}

}  // namespace

void attach_window(GtkWindow* window, window_parts parts) {
  if (!window || attached(window)) return;
  auto* holder = new std::shared_ptr<gtk_window_object>(std::make_shared<gtk_window_object>(window, parts));
  g_object_set_data_full(G_OBJECT(window), window_key, holder,
                         [](gpointer p) { delete static_cast<std::shared_ptr<gtk_window_object>*>(p); });
  static bool dispatching = false;
  if (!dispatching) {
    // After gtk_init, which installs GTK's own dispatch; GTK's stays the last step.
    gdk_event_handler_set(dispatch, nullptr, nullptr);
    dispatching = true;
  }
}

void mark_frame_part(GtkWidget* widget) {
  if (widget) g_object_set_data(G_OBJECT(widget), frame_part_key, GINT_TO_POINTER(1));
}

ns_window window_of(GtkWindow* window) { return attached(window); }

ns_view view_of(GtkWidget* widget) {
  return widget ? std::make_shared<widget_view>(widget) : nullptr;
}

}  // namespace appkit::gtk
