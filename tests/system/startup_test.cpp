// Start-up, the setup hook's fatal paths, window events and the window commands.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/system/harness.h"
#include "src/window_commands.h"

using namespace system_test;

// Only identifiers that end in the exact bytes ".dev" count. "dev" has three bytes, so it is too
// short, and "" is shorter still. ".dev" in the middle of an identifier does not count, and
// "x.DEV" shows the comparison is case-sensitive.
TEST(Startup, DevelopmentIdentifierIsJudgedByItsLastFourBytes) {
  struct { const char* id; bool dev; } cases[] = {
      {".dev", true}, {"com.drelk.desktop.dev", true}, {"dev", false}, {"", false},
      {"com.drelk.desktop", false}, {"com.drelk.dev.desktop", false}, {"x.DEV", false}};
  // All cases share one loop, so the streamed id names the case that failed.
  for (auto& c : cases) EXPECT_EQ(drelk::is_dev_identifier(c.id), c.dev) << c.id;
}

// run_app starts the program under the headless shell and calls the lambda with a harness once
// setup has finished. Every value checked here comes from the context's window declaration, so a
// change there must be mirrored here.
TEST(Startup, MainWindowIsCreatedFromTheConfigurationOnTheBlankStartPage) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->navigations.empty());
    // The first recorded navigation must be START_URL, so nothing else may load before it.
    EXPECT_EQ(w->navigations.front(), START_URL);
    EXPECT_EQ(w->config.title, "drelk");
    EXPECT_EQ(w->config.width, 1280);
    EXPECT_EQ(w->config.height, 840);
    EXPECT_TRUE(w->config.hidden_title);
    EXPECT_FALSE(w->config.drag_drop_enabled);
    EXPECT_FALSE(w->config.devtools);
    // After setup the window must be both visible and focused, not just created.
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);
  });
}

// EXPECT_EXIT runs the block in a child process and needs exit status 101. The seam pair is a null
// context factory plus EAGAIN, which makes the thread start fail. The error text must follow the
// fixed "unable to create thread with 8MiB stack: " prefix.
TEST(Startup, ContextThreadThatCannotStartIsFatal) {
  EXPECT_EXIT(
      {
        drelk::set_startup_seams_for_testing({nullptr, EAGAIN});
        drelk::run();
      },
      testing::ExitedWithCode(101), "unable to create thread with 8MiB stack: ");
}

// The factory seam returns a failure here. The message pattern needs the failure's own text first,
// then any characters including newlines, then the generic context-creation message. So the cause
// must be printed before the summary.
TEST(Startup, ContextThatFailsToBuildIsFatalAndStartsNothing) {
  EXPECT_EXIT(
      {
        auto be = std::make_shared<webshell::headless::backend>();
        webshell::headless::install(be);
        drelk::set_startup_seams_for_testing(
            {[] { return webshell::failure("invalid version"); }, 0});
        drelk::run();
      },
      testing::ExitedWithCode(101),
      "invalid version(.|\n)*generated application context failed during creation");
}

// The backend refuses window creation, and its text must appear right after "Failed to setup app:
// ".
TEST(Startup, WindowThatCannotBeCreatedIsFatal) {
  EXPECT_EXIT(
      {
        auto be = std::make_shared<webshell::headless::backend>();
        be->fail_window_creation = "no display";
        webshell::headless::install(be);
        drelk::run();
      },
      testing::ExitedWithCode(101), "Failed to setup app: no display");
}

// The second lambda edits the context before it is built. Clearing create on the first declared
// window leaves no "main" window, so a setup step fails. Its text arrives wrapped twice, and the
// script is never reached.
TEST(Startup, SetupStepFailureIsFatalWithItsText) {
  // Without a "main" window the initial navigation fails.
  EXPECT_EXIT(run_app([](harness&) { FAIL() << "the script must not run"; },
                      [](webshell::context& c) { c.windows[0].create = false; }),
              testing::ExitedWithCode(101),
              "Failed to setup app: error encountered during setup hook: main window missing");
}

// request_close returning false with destroyed still false shows that a close is turned into a
// hide. The page and its URL survive.
TEST(WindowEvents, CloseRequestHidesTheWindowAndReopenShowsIt) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    std::string page = w->url;
    EXPECT_FALSE(h.request_close("main"));
    EXPECT_FALSE(w->destroyed);
    EXPECT_FALSE(w->visible);
    EXPECT_EQ(w->url, page);  // the page stays loaded

    h.raise_run_event(webshell::run_event::reopen);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);

    // A reopen while visible shows and focuses all the same.
    int shows = w->show_calls, focuses = w->focus_calls;
    // A reopen raises each counter by exactly one even when the window is already visible. The
    // handler does not check the current state before acting.
    h.raise_run_event(webshell::run_event::reopen);
    EXPECT_EQ(w->show_calls, shows + 1);
    EXPECT_EQ(w->focus_calls, focuses + 1);
  });
}

// The next hide is made to fail. The close is still refused, the window survives, and nothing
// reports the error.
TEST(WindowEvents, FailedHideOnCloseIsDropped) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    w->fail_next["hide"] = "cannot hide";
    EXPECT_FALSE(h.request_close("main"));
    EXPECT_FALSE(w->destroyed);
  });
}

TEST(WindowCommands, ShowHideMinimizeThroughTheBridge) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    // A bridge command that succeeds answers with a null value.
    auto a = h.invoke("main", "window_hide");
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
    EXPECT_FALSE(w->visible);

    // Named arguments the command does not take are ignored.
    a = h.invoke("main", "window_show", {{"app", 1}, {"x", 2}});
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(w->visible && w->focused);

    a = h.invoke("main", "window_minimize", webshell::json::array());
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(w->minimized);

    // No named arguments: a byte payload is handled normally.
    a = h.invoke_bytes("main", "window_show", {1, 2, 3});
    EXPECT_TRUE(a.ok) << a.value;
    EXPECT_TRUE(w->visible && w->focused);
  });
}

// A failed show must report its text unchanged to the page. The focus count stays the same, which
// shows focus is only tried after show succeeds.
TEST(WindowCommands, ShowFailureStopsBeforeFocusAndReachesThePage) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    int focuses = w->focus_calls;
    w->fail_next["show"] = "show refused";
    auto a = h.invoke("main", "window_show");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), "show refused");
    EXPECT_EQ(w->focus_calls, focuses);

    w->fail_next["focus"] = "focus refused";
    // A focus failure comes back the same way, even though show succeeded first.
    EXPECT_EQ(h.invoke("main", "window_show").error(), "focus refused");
    w->fail_next["minimize"] = "minimize refused";
    EXPECT_EQ(h.invoke("main", "window_minimize").error(), "minimize refused");
  });
}

// The context is built with no windows, and setup is never run. Show, hide and minimize still
// report success, while reload reports the missing window once OFFLINE_MODE is set.
TEST(WindowCommands, WithoutTheWindowTheyDoNothingButReloadFails) {
  auto be = std::make_shared<webshell::headless::backend>();
  webshell::context ctx = drelk::inner().value();
  ctx.windows.clear();
  auto app = webshell::builder(be).build(std::move(ctx));
  ASSERT_TRUE(app);
  auto h = app->handle();
  EXPECT_TRUE(drelk::window_show(h));
  EXPECT_TRUE(drelk::window_hide(h));
  EXPECT_TRUE(drelk::window_minimize(h));
  drelk::OFFLINE_MODE = true;
  EXPECT_EQ(drelk::window_reload(h).error(), "main window missing");
}

// The answer and exit code are copied out of the script. The page must get its null answer, and
// the loop must be asked to end with status 0.
TEST(WindowCommands, AppQuitAnswersNullThenEndsTheLoopWithStatusZero) {
  std::optional<int> exit_code;
  webshell::headless::answer a;
  run_app([&](harness& h) {
    a = h.invoke("main", "app_quit");
    exit_code = h.exit_requested();
  });
  EXPECT_TRUE(a.answered && a.ok && a.value.is_null());
  EXPECT_EQ(exit_code, 0);
}

// The context holds exactly one asset. It is stored with the brotli flag, and the backend serves
// it as plain text/html. The served body must be larger than the stored bytes, which shows it was
// decompressed. An unknown path yields an empty result.
TEST(Assets, OfflinePageIsStoredCompressedAndServedPlain) {
  auto ctx = drelk::inner().value();
  ASSERT_EQ(ctx.assets.size(), 1u);
  const auto& stored = ctx.assets.at("/offline.html");
  EXPECT_TRUE(stored.brotli);
  auto be = std::make_shared<webshell::headless::backend>();
  auto app = webshell::builder(be).build(ctx);
  ASSERT_TRUE(app);
  auto served = be->assets("/offline.html");
  ASSERT_TRUE(served);
  std::string html(served->body.begin(), served->body.end());
  EXPECT_EQ(served->mime, "text/html");
  EXPECT_LT(stored.bytes.size(), served->body.size());
  EXPECT_NE(html.find("<h1>drelk can't be reached</h1>"), std::string::npos);
  EXPECT_NE(html.find("id=\"retry\""), std::string::npos);
  EXPECT_FALSE(be->assets("/missing.html"));
}
