// The AppKit calls over the in-memory views: coordinate conversion, hit testing, and the
// local monitors' masks, order and swallowing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/macos/appkit/monitor.h"
#include "platform/macos/appkit/synthetic.h"

namespace appkit {
namespace {

using synthetic::view;

TEST(AppkitViews, RectanglesConvertThroughEveryAncestorToTheWindowAndToAnotherView) {
  auto root = view::make({{0, 0}, {400, 300}});
  auto bar = view::make({{10, 250}, {380, 40}});
  auto button = view::make({{5, 8}, {16, 16}});
  auto side = view::make({{100, 20}, {50, 50}});
  root->add_subview(bar);
  bar->add_subview(button);
  root->add_subview(side);

  struct row {
    const char* name;
    ns_view from, to;
    ns_rect in, out;
  };
  // Frames are in superview coordinates, so the button frame is converted from bar: {5,8} plus
  // bar's {10,250} gives {15,258}; into side, that window point minus side's {100,20} gives
  // {-85,238}; a null from view yields the zero rect.
  const row rows[] = {
      {"button frame to the window", bar, nullptr, button->frame(), {{15, 258}, {16, 16}}},
      {"own bounds to the window", button, nullptr, button->bounds(), {{15, 258}, {16, 16}}},
      {"root to the window is unchanged", root, nullptr, {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}},
      {"button to a sibling's view", button, side, {{0, 0}, {2, 2}}, {{-85, 238}, {2, 2}}},
      {"to its own superview", button, bar, {{1, 1}, {2, 2}}, {{6, 9}, {2, 2}}},
      {"from a null view", nullptr, nullptr, {{1, 1}, {2, 2}}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A null to view means the result is in window coordinates.
    ns_rect got = convert_rect_to_view(r.from, r.in, r.to);
    EXPECT_DOUBLE_EQ(got.origin.x, r.out.origin.x);
    EXPECT_DOUBLE_EQ(got.origin.y, r.out.origin.y);
    EXPECT_DOUBLE_EQ(got.size.width, r.out.size.width);
    EXPECT_DOUBLE_EQ(got.size.height, r.out.size.height);
  }
}

TEST(AppkitViews, HitTestFindsTheFrontmostDeepestVisibleView) {
  auto root = view::make({{0, 0}, {400, 300}});
  auto back = view::make({{0, 0}, {400, 300}});
  auto front = view::make({{0, 200}, {100, 100}});
  auto inner = view::make({{10, 10}, {20, 20}});
  // hidden spans x 50..450 and y 0..100 and is added last, so it would be frontmost if it were
  // shown.
  auto hidden = view::make({{50, 0}, {400, 100}});
  hidden->hidden = true;
  root->add_subview(back);
  root->add_subview(front);
  front->add_subview(inner);
  root->add_subview(hidden);

  struct row {
    const char* name;
    ns_point p;
    ns_view want;
  };
  // Points are in root coordinates. {15,215} is {15,15} in front, inside inner's 10..30; {30,215}
  // lies on inner's maximum edge, which is excluded, so front answers; {400,10} is on root's own
  // maximum edge, so nothing is hit.
  const row rows[] = {
      {"in the front view's child", {15, 215}, inner},
      {"child's minimum corner is inside", {10, 210}, inner},
      {"child's maximum edge is outside", {30, 215}, front},
      {"front view over the back one", {90, 290}, front},
      {"a hidden view is looked through", {200, 50}, back},
      {"outside everything", {400, 10}, nullptr},
      {"below the window", {10, -0.5}, nullptr},
      {"NaN", {NAN, 10}, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // same_view also compares nullptr results for the rows that expect no hit.
    EXPECT_TRUE(same_view(hit_test(root, r.p), r.want));
  }
  // A hidden root hides its whole tree from hit testing.
  root->hidden = true;
  EXPECT_EQ(hit_test(root, {15, 215}), nullptr);
  EXPECT_EQ(hit_test(nullptr, {15, 215}), nullptr);
}

TEST(AppkitViews, HiddenAncestorsHideAndNullViewsAnswerNothing) {
  auto root = view::make({{0, 0}, {10, 10}});
  auto child = view::make({{0, 0}, {5, 5}});
  root->add_subview(child);
  EXPECT_FALSE(is_hidden_or_has_hidden_ancestor(child));
  root->hidden = true;
  EXPECT_TRUE(is_hidden_or_has_hidden_ancestor(child));

  // Null views answer false, null or a zero rect, and perform_click on null just returns.
  EXPECT_FALSE(is_hidden_or_has_hidden_ancestor(nullptr));
  EXPECT_FALSE(is_enabled(nullptr));
  EXPECT_EQ(superview(nullptr), nullptr);
  EXPECT_EQ(frame(nullptr).size.width, 0);
  perform_click(nullptr);
  EXPECT_EQ(standard_window_button(nullptr, window_button::close), nullptr);
  EXPECT_EQ(content_view(nullptr), nullptr);
  EXPECT_FALSE(is_main_window(nullptr));
  EXPECT_EQ(event_window(nullptr), nullptr);
}

TEST(AppkitViews, AMovedSubviewLeavesItsFormerSuperview) {
  auto a = view::make({{0, 0}, {10, 10}});
  auto b = view::make({{0, 0}, {10, 10}});
  auto c = view::make({{1, 1}, {2, 2}});
  a->add_subview(c);
  // Adding c to b takes it out of a, so a view has at most one superview.
  b->add_subview(c);
  EXPECT_TRUE(a->subviews().empty());
  ASSERT_EQ(b->subviews().size(), 1u);
  EXPECT_TRUE(same_view(superview(c), b));
}

// --- monitors -----------------------------------------------------------------------

class AppkitMonitors : public ::testing::Test {
 protected:
  // Monitors are registered through free functions and reached by dispatch_to_local_monitors, so
  // each one added through add is removed after the test to keep later tests from seeing it.
  void TearDown() override {
    for (auto& m : added) remove_monitor(m);
  }
  // Records the monitor so that TearDown removes it even when an assertion ends the test early.
  monitor add(event_mask mask, monitor_handler h) {
    auto m = add_local_monitor_for_events_matching_mask(mask, std::move(h));
    added.push_back(m);
    return m;
  }
  // A synthetic event with no window at location {1,2}; only its type matters to the monitors.
  ns_event ev(event_type t) { return synthetic::make_event(t, nullptr, {1, 2}); }
  std::vector<monitor> added;
  std::vector<std::string> seen;
};

TEST_F(AppkitMonitors, MasksSelectTypesAndMonitorsRunInOrderUntilOneSwallows) {
  // Pins the mask bits so that the masks combined below select the types the rows expect.
  EXPECT_EQ(left_mouse_down_mask, 2u);
  EXPECT_EQ(left_mouse_dragged_mask, 0x40u);
  // Monitors run in the order they were added; each receives what the one before returned, and
  // returning nullptr swallows the event.
  add(left_mouse_down_mask, [&](const ns_event& e) { seen.push_back("down 1"); return e; });
  add(left_mouse_dragged_mask, [&](const ns_event& e) { seen.push_back("dragged"); return e; });
  add(left_mouse_down_mask | left_mouse_up_mask, [&](const ns_event& e) {
    seen.push_back("down or up");
    return e->type() == event_type::left_mouse_up ? nullptr : e;
  });
  add(left_mouse_up_mask, [&](const ns_event& e) { seen.push_back("up after"); return e; });

  struct row {
    const char* name;
    event_type type;
    bool delivered;
    std::vector<std::string> seen;
  };
  const row rows[] = {
      {"down passes two monitors", event_type::left_mouse_down, true, {"down 1", "down or up"}},
      {"dragged passes one", event_type::left_mouse_dragged, true, {"dragged"}},
      {"up is swallowed before the last", event_type::left_mouse_up, false, {"down or up"}},
  };
  // Down reaches the first and third monitors, and up is swallowed by the third, so the fourth,
  // which masks for up, never runs.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    seen.clear();
    ns_event e = ev(r.type);
    ns_event out = dispatch_to_local_monitors(e);
    EXPECT_EQ(out != nullptr, r.delivered);
    if (r.delivered) {
      // A delivered event is the same object that was dispatched.
      EXPECT_EQ(out, e);
    }
    EXPECT_EQ(seen, r.seen);
  }
  EXPECT_EQ(dispatch_to_local_monitors(nullptr), nullptr);
}

TEST_F(AppkitMonitors, RemovedMonitorsStopAndOnesAddedDuringAnEventStartWithTheNext) {
  monitor first = add(left_mouse_down_mask, [&](const ns_event& e) {
    seen.push_back("first");
    // The second monitor is added only during the first dispatch, while seen holds one entry; it
    // does not join that dispatch and runs from the next one on.
    if (seen.size() == 1) add(left_mouse_down_mask, [&](const ns_event& e2) { seen.push_back("late"); return e2; });
    return e;
  });
  dispatch_to_local_monitors(ev(event_type::left_mouse_down));
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
  dispatch_to_local_monitors(ev(event_type::left_mouse_down));
  // By the second dispatch seen already has two entries, so no third monitor is added.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "late"}));
  remove_monitor(first);
  seen.clear();
  dispatch_to_local_monitors(ev(event_type::left_mouse_down));
  EXPECT_EQ(seen, std::vector<std::string>{"late"});

  // A null handler or an empty mask is refused with a null monitor, and removing a null monitor
  // does nothing.
  EXPECT_EQ(add_local_monitor_for_events_matching_mask(left_mouse_down_mask, nullptr), nullptr);
  EXPECT_EQ(add_local_monitor_for_events_matching_mask(0, [](const ns_event& e) { return e; }), nullptr);
  remove_monitor(nullptr);
}

}  // namespace
}  // namespace appkit
