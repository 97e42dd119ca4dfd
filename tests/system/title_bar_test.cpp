// The title-bar drag as the running program has it: the setup hook's monitors, and the
// page's own window-drag command.
#include <gtest/gtest.h>

#include "platform/macos/appkit/monitor.h"
#include "platform/macos/appkit/synthetic.h"
#include "src/macos_window_drag/hover.h"
#include "tests/system/harness.h"
#include "tests/system/home_server.h"

using namespace system_test;
using webshell::json;

// The same mouse-down event is dispatched twice. While the page reports hover, the monitors
// consume it: dispatch returns null and one drag starts. After hover is cleared, the event is
// passed through unchanged and no second drag starts.
TEST(TitleBar, TheSetupHookInstallsTheMonitorsBeforeThePageRuns) {
  run_app([](harness& h) {
    auto o = appkit::synthetic::make_overlay_window();
    // The page reports its drag region through its command; the monitors act on it.
    ASSERT_TRUE(h.invoke("main", "set_window_drag_hover", {{"hover", true}}, origin_of("prod") + "/").ok);
    auto down = appkit::synthetic::make_event(appkit::event_type::left_mouse_down, o.window, {600, 400});
    EXPECT_EQ(appkit::dispatch_to_local_monitors(down), nullptr);
    EXPECT_EQ(o.window->drags.size(), 1u);
    ASSERT_TRUE(h.invoke("main", "set_window_drag_hover", {{"hover", false}}, origin_of("prod") + "/").ok);
    EXPECT_EQ(appkit::dispatch_to_local_monitors(down), down);
    EXPECT_EQ(o.window->drags.size(), 1u);
  });
}

// From the prod origin, start_dragging answers null, and a failure injected into the shell reaches
// the page verbatim. A stage origin and an unknown command get the same ACL refusal text, so the
// ACL check happens before the command is looked up.
TEST(TitleBar, ThePageStartsAWindowDragThroughTheShellAndHearsItsFailure) {
  run_app([](harness& h) {
    const std::string prod = origin_of("prod") + "/";
    auto ok = h.invoke("main", "plugin:window|start_dragging", json::object(), prod);
    EXPECT_TRUE(ok.ok) << ok.error();
    EXPECT_EQ(ok.value, json(nullptr));
    h.window("main")->fail_next["start_dragging"] = "no mouse button press to drag the window from";
    EXPECT_EQ(h.invoke("main", "plugin:window|start_dragging", json::object(), prod).error(),
              "no mouse button press to drag the window from");
    EXPECT_EQ(h.invoke("main", "plugin:window|start_dragging", json::object(), origin_of("stage") + "/").error(),
              "Command plugin:window|start_dragging not allowed by ACL");
    EXPECT_EQ(h.invoke("main", "plugin:window|no_such_thing", json::object(), prod).error(),
              "Command plugin:window|no_such_thing not allowed by ACL");
  });
}
