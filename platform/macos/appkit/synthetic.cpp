/*
 * Builds the in-memory view tree for tests. Each view owns its subviews through shared pointers
 * and reaches its superview through a weak pointer, so the tree has no ownership cycles.
 * make_overlay_window stacks a content view and a title bar inside a frame view and puts three
 * button views in the title bar.
 */
#include "platform/macos/appkit/synthetic.h"

#include <algorithm>

namespace appkit::synthetic {

// Walks up the weak superview links. A superview that has already been destroyed ends the chain as
// if the view had no superview.
bool view::hidden_or_has_hidden_ancestor() const {
  if (hidden) return true;
  auto s = superview_.lock();
  return s && s->hidden_or_has_hidden_ancestor();
}

void view::add_subview(const std::shared_ptr<view>& v) {
  if (!v || v.get() == this) return;
  // A view sits in only one subview list, so it is taken out of its old parent's list before it
  // joins this one.
  if (auto old = v->superview_.lock()) std::erase(old->subviews_, v);
  // Here `this` must already be owned by a shared_ptr, as view::make gives. Otherwise
  // weak_from_this is empty and v is left with no superview.
  v->superview_ = weak_from_this();
  subviews_.push_back(v);
}

overlay_window make_overlay_window(const overlay_layout& l) {
  double w = l.window_size.width, h = l.window_size.height;
  overlay_window o;
  o.window = std::make_shared<window>();
  o.frame_view = view::make({{0, 0}, {w, h}});
  o.window->content = view::make({{0, 0}, {w, h}});
  o.title_bar = view::make({{0, h - l.title_bar_height}, {w, l.title_bar_height}});
  o.frame_view->add_subview(o.window->content);
  o.frame_view->add_subview(o.title_bar);
  for (std::size_t i = 0; i < 3; ++i) {
    // The inset is from the top edge; frames count from the bottom of the title bar.
    double x = l.inset.x + l.step * double(i);
    // With the default layout, y = 52 - 22 - 16 = 14 and x = 14, 34, 54. Each button's top edge
    // therefore sits 22 below the top of the title bar.
    double y = l.title_bar_height - l.inset.y - l.button;
    o.window->buttons[i] = view::make({{x, y}, {l.button, l.button}});
    o.title_bar->add_subview(o.window->buttons[i]);
  }
  return o;
}

}  // namespace appkit::synthetic
