#pragma once
// The in-memory form of windows, views and events: geometry and state set by the test, and
// a record of what the program asked of them (clicks, window drags).
#include <array>
#include <memory>
#include <vector>

#include "platform/macos/appkit/event.h"
#include "platform/macos/appkit/view.h"
#include "platform/macos/appkit/window.h"

namespace appkit::synthetic {

class view : public view_object, public std::enable_shared_from_this<view> {
 public:
  static std::shared_ptr<view> make(ns_rect frame) {
    auto v = std::make_shared<view>();
    v->frame_ = frame;
    return v;
  }

  bool hidden_or_has_hidden_ancestor() const override;
  bool enabled() const override { return enabled_; }
  ns_rect frame() const override { return frame_; }
  ns_rect bounds() const override { return {{0, 0}, frame_.size}; }
  ns_view superview() const override { return superview_.lock(); }
  std::vector<ns_view> subviews() const override {
    return std::vector<ns_view>(subviews_.begin(), subviews_.end());
  }
  void perform_click() override { ++clicks; }

  // Adds the subview on top of the others (it leaves its former superview).
  void add_subview(const std::shared_ptr<view>& v);

  ns_rect frame_;
  bool hidden = false;
  bool enabled_ = true;
  int clicks = 0;

 private:
  std::weak_ptr<view> superview_;
  std::vector<std::shared_ptr<view>> subviews_;
};

class window : public window_object {
 public:
  bool is_main() const override { return main; }
  ns_view standard_button(window_button kind) const override {
    return buttons[static_cast<std::size_t>(kind)];
  }
  ns_view content_view() const override { return content; }
  void perform_drag(const ns_event& e) override { drags.push_back(e.get()); }

  bool main = true;
  std::array<std::shared_ptr<view>, 3> buttons;  // close, miniaturize, zoom
  std::shared_ptr<view> content;
  // The events dragged with, by identity: holding them would hold this window through them.
  std::vector<const event_object*> drags;
};

class event : public event_object {
 public:
  event(event_type type, ns_window window, ns_point at) : type_(type), window_(std::move(window)), at_(at) {}
  event_type type() const override { return type_; }
  ns_window window() const override { return window_; }
  ns_point location_in_window() const override { return at_; }

 private:
  event_type type_;
  ns_window window_;
  ns_point at_;
};

inline ns_event make_event(event_type type, ns_window window, ns_point at) {
  return std::make_shared<event>(type, std::move(window), at);
}

// A window of the given size laid out as an overlay title bar is: a frame view spanning the
// window, the content view spanning it too, and over the content a title-bar view along the
// top edge holding the three buttons (each `button` wide and high, `step` apart), the first
// with its top-left corner `inset` from the window's top-left corner.
struct overlay_layout {
  ns_size window_size{1280, 840};
  ns_point inset{14, 22};
  double button = 16, step = 20;
  double title_bar_height = 52;
};
struct overlay_window {
  std::shared_ptr<synthetic::window> window;
  std::shared_ptr<view> frame_view, title_bar;
};
overlay_window make_overlay_window(const overlay_layout& layout = {});

}  // namespace appkit::synthetic
