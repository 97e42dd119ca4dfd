// What the window shows: home or offline page, and every way between them.
#include <gtest/gtest.h>

#include "src/build_settings.h"
#include "src/shell/home.h"
#include "tests/system/harness.h"
#include "tests/system/home_server.h"

using namespace system_test;
using namespace std::chrono_literals;

namespace {

// The origin depends on the port serve_origin sets, so this is called after the server is started.
std::string home_url() { return origin_of("prod") + "/"; }

}  // namespace

TEST(Home, ReachableAtStartShowsTheHome) {
  auto server = serve_origin("prod");
  ASSERT_EQ(server->error(), "");
  run_app([&](harness& h) {
    auto* w = h.window("main");
    // Start-up shows START_URL first and then, after one health probe succeeds, the home page.
    EXPECT_EQ(w->navigations, (std::vector<std::string>{START_URL, home_url()}));
    EXPECT_FALSE(drelk::OFFLINE_MODE.load());
    EXPECT_EQ(server->requests_for("/api/health"), 1);
    // The monitor stays idle while the home is shown.
    h.pump_for(3500ms);
    EXPECT_EQ(server->requests_for("/api/health"), 1);
  });
}

TEST(Home, UnreachableAtStartShowsTheOfflinePageAndRetryLoadsItAgain) {
  run_app([&](harness& h) {
    auto* w = h.window("main");
    EXPECT_EQ(w->navigations, (std::vector<std::string>{START_URL, OFFLINE_URL}));
    EXPECT_TRUE(drelk::OFFLINE_MODE.load());

    // Retry answers null and, with nothing answering, loads the offline page again, making three
    // navigations.
    auto a = h.invoke("main", "offline_retry");
    EXPECT_TRUE(a.ok && a.value.is_null()) << a.value;
    EXPECT_EQ(w->navigations.back(), OFFLINE_URL);
    EXPECT_EQ(w->navigations.size(), 3u);
  });
}

TEST(Home, ReloadWhileOfflineLoadsTheOfflinePageWithoutAProbe) {
  auto server = serve_origin("prod", 503);
  run_app([&](harness& h) {
    auto* w = h.window("main");
    EXPECT_EQ(w->url, OFFLINE_URL);
    int probes = server->requests_for("/api/health");
    auto a = h.invoke("main", "window_reload");
    EXPECT_TRUE(a.ok);
    // Reload while offline shows the offline page again without sending a new probe.
    EXPECT_EQ(server->requests_for("/api/health"), probes);
    EXPECT_EQ(w->navigations.size(), 3u);
    EXPECT_EQ(w->url, OFFLINE_URL);
  });
}

TEST(Home, ReloadWhileOnlineReloadsInPlaceOrFallsBackToTheOfflinePage) {
  auto server = serve_origin("prod");
  run_app([&](harness& h) {
    auto* w = h.window("main");
    ASSERT_EQ(w->url, home_url());
    // The hosted application moved on to another page; the reload keeps it.
    ASSERT_TRUE(h.page_navigate("main", home_url() + "threads/7"));
    // Online, reload runs a reload script in the page, so the hosted application's current page
    // stays.
    EXPECT_TRUE(h.invoke("main", "window_reload", {}, home_url() + "threads/7").ok);
    EXPECT_EQ(w->scripts.back(), "window.location.reload()");
    EXPECT_EQ(w->url, home_url() + "threads/7");

    // Once health answers 500, reload switches to the offline page and sets the flag.
    server->script("/api/health", test_support::reply(500));
    EXPECT_TRUE(h.invoke("main", "window_reload", {}, home_url()).ok);
    EXPECT_EQ(w->url, OFFLINE_URL);
    EXPECT_TRUE(drelk::OFFLINE_MODE.load());
  });
}

TEST(Home, RetryBringsTheHomeBackOnceItAnswers) {
  auto server = serve_origin("prod", 503);
  run_app([&](harness& h) {
    auto* w = h.window("main");
    ASSERT_EQ(w->url, OFFLINE_URL);
    server->script("/api/health", test_support::reply(200));
    EXPECT_TRUE(h.invoke("main", "offline_retry").ok);
    EXPECT_EQ(w->url, home_url());
    EXPECT_FALSE(drelk::OFFLINE_MODE.load());
  });
}

TEST(Home, MonitorBringsTheHomeBackWithinACycle) {
  auto server = serve_origin("prod", 503);
  run_app([&](harness& h) {
    auto* w = h.window("main");
    ASSERT_EQ(w->url, OFFLINE_URL);
    server->script("/api/health", test_support::reply(200));
    // One cycle is 3 s of sleep and a probe; the task probes once more.
    EXPECT_TRUE(h.pump_until([&] { return w->url == home_url(); }, 12s));
    EXPECT_FALSE(drelk::OFFLINE_MODE.load());
  });
}

TEST(Home, MonitorFollowsTheVariantAfresh) {
  auto stage = serve_origin("stage", 200);
  run_app([&](harness& h) {
    auto* w = h.window("main");
    ASSERT_EQ(w->url, OFFLINE_URL);  // production is down
    // The monitor reads the variant on each cycle, so after the switch it probes and loads stage's
    // origin.
    drelk::set_variant_for_testing("stage");
    EXPECT_TRUE(h.pump_until([&] { return w->url == origin_of("stage") + "/"; }, 12s));
  });
}

TEST(Home, WithoutTheWindowTheFlagIsWrittenAllTheSame) {
  auto be = std::make_shared<webshell::headless::backend>();
  auto ctx = drelk::inner().value();
  ctx.windows.clear();
  auto app = webshell::builder(be).build(std::move(ctx));
  ASSERT_TRUE(app);
  auto handle = app->handle();

  drelk::OFFLINE_MODE = false;
  // With no window, retry still probes and sets the flag from the result before answering with
  // this error.
  EXPECT_EQ(drelk::offline_retry(handle).error(), "main window missing");  // unreachable
  EXPECT_TRUE(drelk::OFFLINE_MODE.load());

  auto server = serve_origin("prod");
  EXPECT_EQ(drelk::offline_retry(handle).error(), "main window missing");  // reachable
  EXPECT_FALSE(drelk::OFFLINE_MODE.load());
  EXPECT_EQ(drelk::reload_main_window(handle).error(), "main window missing");
}

TEST(Home, NavigationFailureIsTheAnswer) {
  run_app([&](harness& h) {
    h.window("main")->fail_next["navigate"] = "navigation refused";
    auto a = h.invoke("main", "offline_retry");
    // The navigation's error becomes retry's answer, and the offline flag stays set.
    EXPECT_EQ(a.error(), "navigation refused");
    EXPECT_TRUE(drelk::OFFLINE_MODE.load());
  });
}
