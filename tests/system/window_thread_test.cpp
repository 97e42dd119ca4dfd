// Window calls from threads other than the main one: each runs on the main thread and the
// caller gets the window's own answer, reads included; once the loop is gone the caller
// hears so instead of a success.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/shell/headless/headless.h"
#include "src/context.h"

using namespace std::chrono_literals;
using webshell::headless::harness;

namespace {

struct answers {
  bool on_main = true;
  bool visible_before = true, visible_after = false;
  std::string url;
  std::string hide_error, show_error;
};

}  // namespace

TEST(WindowThreads, CallsFromAnotherThreadGetTheWindowsOwnAnswer) {
  auto be = std::make_shared<webshell::headless::backend>();
  webshell::app_handle app;
  std::optional<webshell::window> main_window;
  std::future<answers> from_thread;
  be->script = [&](harness& h) {
    main_window = app.get_window("main");
    ASSERT_TRUE(main_window);
    h.window("main")->fail_next["hide"] = "cannot hide now";
    h.window("main")->visible = false;
    from_thread = std::async(std::launch::async, [w = *main_window] {
      answers a;
      a.on_main = w.app().on_main_thread();
      a.visible_before = w.is_visible();
      a.url = w.url();
      auto hid = w.hide();
      a.hide_error = hid ? "" : hid.error();
      auto shown = w.show();
      a.show_error = shown ? "" : shown.error();
      a.visible_after = w.is_visible();
      return a;
    });
    // The thread's calls wait for the loop, which this script pumps.
    ASSERT_TRUE(h.pump_until([&] { return from_thread.wait_for(0ms) == std::future_status::ready; }, 10s));
  };
  auto built = webshell::builder(be)
                   .on_setup([&](webshell::app_handle& h) {
                     app = h;
                     return webshell::status::success();
                   })
                   .build(drelk::inner().value());
  ASSERT_TRUE(built);
  webshell::headless::install(be);
  EXPECT_EQ(built.value().run(nullptr), 0);
  ASSERT_TRUE(from_thread.valid());
  answers a = from_thread.get();
  EXPECT_FALSE(a.on_main);
  EXPECT_FALSE(a.visible_before);
  EXPECT_EQ(a.url, "app://localhost/offline.html");
  EXPECT_EQ(a.hide_error, "cannot hide now") << "a posted call answered before it ran";
  EXPECT_EQ(a.show_error, "");
  EXPECT_TRUE(a.visible_after);

  // The loop has ended: a caller on another thread is told, not answered with a success.
  auto late = std::async(std::launch::async, [w = *main_window] {
    auto st = w.show();
    return st ? std::string() : st.error();
  });
  EXPECT_FALSE(late.get().empty());
}
