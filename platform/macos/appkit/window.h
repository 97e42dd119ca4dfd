#pragma once
// Windows: whether one is the main (focused) window, its standard buttons, its content view
// and window moves that follow the mouse. Served by a backend; a null window answers false
// or null and ignores what it is asked to do.
#include <memory>

#include "platform/macos/appkit/view.h"

namespace appkit {

class event_object;
using ns_event = std::shared_ptr<event_object>;

// The standard window buttons, by their numbers.
enum class window_button { close = 0, miniaturize = 1, zoom = 2 };

class window_object {
 public:
  virtual ~window_object() = default;
  virtual const void* identity() const { return this; }
  virtual bool is_main() const = 0;
  virtual ns_view standard_button(window_button kind) const = 0;
  virtual ns_view content_view() const = 0;
  // Moves the window with the mouse from the event on, until the button is released.
  virtual void perform_drag(const ns_event& e) = 0;
};

using ns_window = std::shared_ptr<window_object>;

bool same_window(const ns_window& a, const ns_window& b);

bool is_main_window(const ns_window& w);
ns_view standard_window_button(const ns_window& w, window_button kind);
ns_view content_view(const ns_window& w);
void perform_window_drag_with_event(const ns_window& w, const ns_event& e);

}  // namespace appkit
