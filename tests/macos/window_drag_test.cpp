// Title-bar drag through the AppKit calls, on in-memory windows laid out as the overlay
// title bar is: buttons 16 x 16, 20 apart, the first at (14, 22) from the top-left corner of
// a 1280 x 840 window. In window coordinates (origin bottom left) the close button spans
// x 14..30, y 802..818; miniaturize x 34..50; zoom x 54..70.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/macos/appkit/monitor.h"
#include "platform/macos/appkit/synthetic.h"
#include "src/macos_window_drag/buttons.h"
#include "src/macos_window_drag/hover.h"
#include "src/macos_window_drag/monitors.h"

namespace drelk {
namespace {

using namespace appkit;
using synthetic::overlay_window;

// top is the window's height, so in window coordinates (origin bottom left) it is the y of the top
// edge; mid_button_y = 810 is halfway up the buttons' 802..818 span.
constexpr double top = 840, mid_button_y = 810;

// Web content laid over the whole title bar: the frame view hits it, not the buttons.
void cover_buttons(overlay_window& o) {
  // The web view is given the window's full 1280 x 840 frame, so it covers every button.
  auto web = synthetic::view::make({{0, 0}, {1280, 840}});
  o.window->content->add_subview(web);
  // Once the content is a subview of the frame view, hit testing in the title bar reaches the web
  // view before any button, which is the case where the handlers must click a button themselves.
  o.frame_view->add_subview(o.window->content);  // the content now lies over the title bar
}

// Maps a view back to its slot in buttons (0 close, 1 miniaturize, 2 zoom). A null view gives
// nullopt even when a slot is null, so an empty result never matches a missing button.
std::optional<std::size_t> index_of(const overlay_window& o, const ns_view& v) {
  for (std::size_t i = 0; i < 3; ++i)
    if (v && same_view(v, o.window->buttons[i])) return i;
  return std::nullopt;
}

TEST(StandardButtonAt, MarginsHiddenDisabledAndOverlappingButtons) {
  struct row {
    const char* name;
    ns_point p;
    std::optional<std::size_t> want;
    std::function<void(overlay_window&)> tweak = nullptr;
  };
  const auto hide = [](std::size_t i) { return [i](overlay_window& o) { o.window->buttons[i]->hidden = true; }; };
  // Each button is grown by 2 points on every side, both ends included: close's x 14..30 becomes
  // 12..32, so 12.0 hits and 11.5 misses. Miniaturize grows to 32..52, so x 32 lies in both, and
  // close wins because it is tried first.
  const row rows[] = {
      {"inside close", {20, mid_button_y}, 0},
      {"2.0 left of close", {12.0, mid_button_y}, 0},
      {"2.5 left of close", {11.5, mid_button_y}, std::nullopt},
      {"2.0 below close", {20, 800.0}, 0},
      {"2.5 below close", {20, 799.5}, std::nullopt},
      {"2.0 above close", {20, 820.0}, 0},
      {"2.5 above close", {20, 820.5}, std::nullopt},
      {"grown close and miniaturize both hold x 32: close first", {32.0, mid_button_y}, 0},
      {"x 32.5 is miniaturize only", {32.5, mid_button_y}, 1},
      {"2.0 right of zoom", {72.0, mid_button_y}, 2},
      {"2.5 right of zoom", {72.5, mid_button_y}, std::nullopt},
      {"page below the buttons", {600, 400}, std::nullopt},
      {"NaN x", {NAN, mid_button_y}, std::nullopt},
      {"NaN y", {20, NAN}, std::nullopt},
      {"hidden close is skipped", {20, mid_button_y}, std::nullopt, hide(0)},
      {"hidden close lets miniaturize take x 32", {32.0, mid_button_y}, 1, hide(0)},
      {"hidden through its superview", {40, mid_button_y}, std::nullopt,
       [](overlay_window& o) { o.title_bar->hidden = true; }},
      {"disabled zoom is skipped", {60, mid_button_y}, std::nullopt,
       [](overlay_window& o) { o.window->buttons[2]->enabled_ = false; }},
      {"a button in no view is skipped", {20, mid_button_y}, std::nullopt,
       [](overlay_window& o) { o.window->buttons[0] = synthetic::view::make({{14, 802}, {16, 16}}); }},
      {"a window without a miniaturize button", {40, mid_button_y}, std::nullopt,
       [](overlay_window& o) { o.window->buttons[1] = nullptr; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh window for each row keeps one row's tweak out of the next.
    auto o = synthetic::make_overlay_window();
    if (r.tweak) r.tweak(o);
    ns_view got = standard_button_at(o.window, r.p);
    // Presence is checked apart from identity, so a row that wrongly gets null fails here rather
    // than in index_of.
    EXPECT_EQ(got != nullptr, r.want.has_value());
    if (r.want) {
      EXPECT_EQ(index_of(o, got), r.want);
    }
  }
  // A null window gives no button instead of failing.
  EXPECT_EQ(standard_button_at(nullptr, {20, mid_button_y}), nullptr);
}

TEST(ViewIsInside, WalksTheSuperviewChain) {
  auto o = synthetic::make_overlay_window();
  ns_view close = o.window->buttons[0];
  auto glyph = synthetic::view::make({{2, 2}, {4, 4}});
  o.window->buttons[0]->add_subview(glyph);
  // A view counts as inside itself, and the glyph counts through its superview chain; a null on
  // either side is never inside.
  EXPECT_TRUE(view_is_inside(close, close));
  EXPECT_TRUE(view_is_inside(glyph, close));
  EXPECT_FALSE(view_is_inside(o.title_bar, close));
  EXPECT_FALSE(view_is_inside(o.window->buttons[1], close));
  EXPECT_FALSE(view_is_inside(nullptr, close));
  EXPECT_FALSE(view_is_inside(close, nullptr));
}

// What a handler did with one event.
struct outcome_row {
  const char* name;
  ns_point p;
  bool hover = false;
  std::function<void(overlay_window&)> tweak = nullptr;
  bool passed = true;
  int clicked = -1;  // the button clicked, -1 for none
  bool dragged = false;
};

void run_rows(event_type type, const std::vector<outcome_row>& rows) {
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto o = synthetic::make_overlay_window();
    if (r.tweak) r.tweak(o);
    // Each row sets the hover flag before its event, because both handlers read it.
    DRAG_HOVER.store(r.hover, std::memory_order_release);
    ns_event e = synthetic::make_event(type, o.window, r.p);
    ns_event out = type == event_type::left_mouse_down ? on_left_mouse_down(e) : on_left_mouse_dragged(e);
    // A handler that keeps the event returns null; one that lets it through must return the same
    // event.
    EXPECT_EQ(out != nullptr, r.passed);
    if (out) {
      EXPECT_EQ(out, e) << "the event went on changed";
    }
    // Exactly the expected button gets one click, and every other button gets none.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o.window->buttons[i]->clicks, i == r.clicked ? 1 : 0) << "button " << i;
    EXPECT_EQ(o.window->drags.size(), r.dragged ? 1u : 0u);
    if (r.dragged && !o.window->drags.empty()) {
      // perform_drag must receive the very event being handled.
      EXPECT_EQ(o.window->drags[0], e.get()) << "dragged with another event";
    }
  }
  // Hover is reset so later tests start with it off.
  DRAG_HOVER.store(false);
}

const auto not_main = [](overlay_window& o) { o.window->main = false; };

// Uncovered buttons are left to AppKit. Covered enabled buttons are clicked by the handler and the
// event is kept. With hover on, any other point in the main window starts a drag, and a window
// that is not main passes everything through.
TEST(MouseDown, ButtonsThenTheDragRegionThenThePage) {
  run_rows(event_type::left_mouse_down, {
      {"uncovered close: the button takes the click itself", {20, mid_button_y}},
      {"uncovered close, glyph hit: still the button's own", {20, mid_button_y}, false,
       [](overlay_window& o) { o.window->buttons[0]->add_subview(synthetic::view::make({{0, 0}, {16, 16}})); }},
      {"covered close is clicked here and the page gets nothing", {20, mid_button_y}, false, cover_buttons,
       false, 0},
      {"covered zoom on its margin", {72.0, mid_button_y}, false, cover_buttons, false, 2},
      {"covered, with hover on: the button still wins", {40, mid_button_y}, true, cover_buttons, false, 1},
      {"no content view: nothing to hit, so clicked", {20, mid_button_y}, false,
       [](overlay_window& o) { o.window->content = nullptr; }, false, 0},
      {"content in no frame view: clicked", {20, mid_button_y}, false,
       [](overlay_window& o) { o.window->content = synthetic::view::make({{0, 0}, {1280, 840}}); }, false, 0},
      {"uncovered button with hover on: the button's", {20, mid_button_y}, true},
      {"page, hover off: the page's", {600, 400}},
      {"page, hover on: the window moves", {600, 400}, true, nullptr, false, -1, true},
      {"title bar beside the buttons, hover off", {600, top - 10}},
      {"disabled zoom's area with hover on drags", {60, mid_button_y}, true,
       [](overlay_window& o) { o.window->buttons[2]->enabled_ = false; }, false, -1, true},
      {"NaN, hover off", {NAN, NAN}},
      {"NaN, hover on: not a button, so a drag", {NAN, NAN}, true, nullptr, false, -1, true},
      {"not the main window, hover on", {600, 400}, true, not_main},
      {"not the main window, covered button", {20, mid_button_y}, false,
       [](overlay_window& o) { cover_buttons(o); o.window->main = false; }},
  });
}

// The band holds y from top - 36 = 804 up to 840, both ends included. Hover is ignored here, and
// enabled buttons, a non-main window and a missing content view all pass the event on.
TEST(MouseDragged, TheBandOfTheTop36PointsMovesTheWindow) {
  run_rows(event_type::left_mouse_dragged, {
      {"36.0 below the top", {600, top - 36.0}, false, nullptr, false, -1, true},
      {"36.5 below the top", {600, top - 36.5}},
      {"at the top edge", {600, top}, false, nullptr, false, -1, true},
      {"above the top edge", {600, top + 0.5}},
      {"the page", {600, 400}},
      {"hover plays no part: the page stays the page's", {600, 400}, true},
      {"hover plays no part: the band drags", {600, top - 5}, true, nullptr, false, -1, true},
      {"on a button", {20, mid_button_y}},
      {"on a disabled button's area, in the band", {60, mid_button_y}, false,
       [](overlay_window& o) { o.window->buttons[2]->enabled_ = false; }, false, -1, true},
      {"NaN y", {600, NAN}},
      {"not the main window", {600, top - 5}, false, not_main},
      {"no content view", {600, top - 5}, false, [](overlay_window& o) { o.window->content = nullptr; }},
  });
}

TEST(Handlers, EventsWithoutAWindowPassAndNoEventGivesNothing) {
  for (auto type : {event_type::left_mouse_down, event_type::left_mouse_dragged}) {
    SCOPED_TRACE(static_cast<int>(type));
    DRAG_HOVER.store(true);
    // The event's window is null, so each handler returns the event as it came, even with hover
    // on.
    ns_event e = synthetic::make_event(type, nullptr, {600, top - 5});
    auto handle = type == event_type::left_mouse_down ? on_left_mouse_down : on_left_mouse_dragged;
    EXPECT_EQ(handle(e), e);
    EXPECT_EQ(handle(nullptr), nullptr);
  }
  DRAG_HOVER.store(false);
}

// A window whose every answer fails, as a broken platform object would.
class failing_window : public window_object {
 public:
  // is_main throws on the first query the handlers make; every other answer is empty.
  bool is_main() const override { throw std::runtime_error("boom"); }
  ns_view standard_button(window_button) const override { return nullptr; }
  ns_view content_view() const override { return nullptr; }
  void perform_drag(const ns_event&) override {}
};

TEST(HandlersDeathTest, AFailureInsideAHandlerEndsTheProcessInsteadOfReachingThePlatform) {
  // The threadsafe style re-runs the test binary for each death check, so the dying child starts
  // from a clean process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto w = std::make_shared<failing_window>();
  // The second argument is matched against what the child writes to stderr before it ends.
  EXPECT_DEATH(on_left_mouse_down(synthetic::make_event(event_type::left_mouse_down, w, {1, 1})),
               "drelk: mouse-down handler failed: boom");
  EXPECT_DEATH(on_left_mouse_dragged(synthetic::make_event(event_type::left_mouse_dragged, w, {1, 1})),
               "drelk: mouse-dragged handler failed: boom");
}

// The band is [height - 36, height]. With height 36 or 10, y 0 is still inside, because 0 >=
// height - 36 and 0 <= height. A NaN height or y is never inside.
TEST(InOverlayTitlebar, BothEndsIncluded) {
  struct row {
    double height, y;
    bool in;
  };
  // Worked example for height 840: 804 = 840 - 36 is inside and 803.5 is not; 840 is inside and
  // 840.5 is not.
  const row rows[] = {{840, 840, true}, {840, 804, true}, {840, 803.5, false}, {840, 840.5, false},
                      {36, 0, true},    {10, 0, true},    {840, NAN, false},   {NAN, 800, false}};
  for (const auto& r : rows) EXPECT_EQ(in_overlay_titlebar(r.height, {1, r.y}), r.in) << r.height << " " << r.y;
}

TEST(Install, BothMonitorsSeeTheirEventsAndNothingElse) {
  // install registers both local monitors. dispatch_to_local_monitors then returns null when a
  // monitor kept the event.
  install();
  auto o = synthetic::make_overlay_window();
  DRAG_HOVER.store(true);
  // A page point with hover on: the mouse-down monitor drags the window and keeps the event.
  EXPECT_EQ(dispatch_to_local_monitors(synthetic::make_event(event_type::left_mouse_down, o.window, {600, 400})),
            nullptr);
  EXPECT_EQ(o.window->drags.size(), 1u);
  // Hover is off again, so the following drag at top - 1 is taken only because it lies in the
  // band.
  DRAG_HOVER.store(false);
  EXPECT_EQ(dispatch_to_local_monitors(synthetic::make_event(event_type::left_mouse_dragged, o.window, {600, top - 1})),
            nullptr);
  EXPECT_EQ(o.window->drags.size(), 2u);
  // A release in the band is no monitor's business.
  ns_event up = synthetic::make_event(event_type::left_mouse_up, o.window, {600, top - 1});
  // A mouse-up is returned as it came, and the drag count stays at 2.
  EXPECT_EQ(dispatch_to_local_monitors(up), up);
  EXPECT_EQ(o.window->drags.size(), 2u);
}

}  // namespace
}  // namespace drelk
