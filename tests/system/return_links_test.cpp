// Return links: classification, forwarding to the page, the deep-link listener, the
// single-instance callback, and links that reach the running instance as URL events.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/macos/appkit/application.h"
#include "src/commands.h"
#include "src/return_links.h"
#include "tests/system/harness.h"

using namespace system_test;
using drelk::DesktopReturnKind;
using webshell::json;

namespace {

using K = DesktopReturnKind;

// The trailing slashes, query and fragment are ignored, and the scheme may be anything, even
// empty. auth/callback may follow other segments, but apps/connected and billing/done may not.
// Matching is case-sensitive, with no percent-decoding and no trimming. A "://" inside the query
// does not count.
TEST(ReturnKind, EveryEdgeOfThePath) {
  struct row {
    const char* link;
    std::optional<K> kind;
  };
  const row rows[] = {
      {"drelk-desktop://auth/callback?code=c&state=s", K::AuthCallback},
      {"drelk-desktop://auth/callback", K::AuthCallback},
      {"drelk-desktop://apps/connected/", K::AppsConnected},
      {"drelk-desktop://billing/done///?x=1", K::BillingDone},
      {"drelk-desktop://billing/canceled#section", K::BillingCanceled},
      {"drelk-desktop://billing/cancelled", std::nullopt},
      {"https://billing/done", K::BillingDone},  // any scheme
      {"://billing/done", K::BillingDone},        // even none before the separator
      {"drelk-desktop://signin/auth/callback", K::AuthCallback},
      {"drelk-desktop:///auth/callback", K::AuthCallback},
      {"drelk-desktop://a/b/auth/callback/#f", K::AuthCallback},
      {"drelk-desktop://signin/apps/connected", std::nullopt},
      {"drelk-desktop://signin/billing/done", std::nullopt},
      {"drelk-desktop://xauth/callback", std::nullopt},
      {"drelk-desktop://Auth/Callback", std::nullopt},
      {"drelk-desktop://auth%2Fcallback", std::nullopt},
      {"drelk-desktop:/auth/callback", std::nullopt},
      {"auth/callback", std::nullopt},
      {"drelk-desktop://x?y://auth/callback", std::nullopt},
      {"drelk-desktop://", std::nullopt},
      {"drelk-desktop:///", std::nullopt},
      {"drelk-desktop://?code=1", std::nullopt},
      {"drelk-desktop://#auth/callback", std::nullopt},
      {"drelk-desktop:// auth/callback", std::nullopt},  // no trimming
      {"drelk-desktop://auth/callback ", std::nullopt},
      {"", std::nullopt},
      {"/usr/bin/drelk", std::nullopt},
      {"--flag", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(drelk::desktop_return_kind(r.link), r.kind) << r.link;
}

// RETURN_EVENTS is indexed by the kind's numeric value, so its order must match AuthCallback,
// AppsConnected, BillingDone, BillingCanceled. Each length field must equal the strlen of its
// name.
TEST(ReturnKind, EventTableNamesAndLengths) {
  const char* names[] = {"desktop://auth-callback", "desktop://apps-connected", "desktop://billing-done",
                         "desktop://billing-canceled"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(drelk::RETURN_EVENTS[i].name, names[i]);
    EXPECT_EQ(drelk::RETURN_EVENTS[i].length, std::strlen(names[i]));
    // The cast from 0..3 requires the four kinds to have exactly those values.
    EXPECT_EQ(drelk::return_event(static_cast<K>(i)), names[i]);
  }
}

// The return events the current page heard, as (name, payload).
std::vector<std::pair<std::string, json>> heard(harness& h) {
  // Returns every event recorded on the main window, in arrival order. Tests clear the list or
  // listen only to the four return events, so in practice these are return events.
  std::vector<std::pair<std::string, json>> out;
  for (const auto& e : h.window("main")->events) out.emplace_back(e.event, e.payload);
  return out;
}

void listen_to_returns(harness& h) {
  // Subscribes the main page to all four return events; the tests call this before forwarding
  // anything.
  for (const auto& e : drelk::RETURN_EVENTS) ASSERT_TRUE(h.listen("main", e.name).ok) << e.name;
}

// Runs an application of the headless shell with the program's context and command table; the
// script gets the application's handle.
void with_app(const std::function<void(harness&, const webshell::app_handle&)>& script) {
  // The handle is captured by reference, so the script sees whatever on_setup stores into it.
  auto be = std::make_shared<webshell::headless::backend>();
  webshell::app_handle handle;
  be->script = [&](harness& h) { script(h, handle); };
  webshell::builder b(be);
  b.on_invoke(drelk::handle_command);
  b.on_setup([&](webshell::app_handle& a) {
    handle = a;
    return webshell::status::success();
  });
  // The result of inner() is unwrapped without a check.
  auto app = b.build(drelk::inner().value());
  ASSERT_TRUE(app);
  app->run(nullptr);
}

TEST(ForwardAuthUrls, EachRecognisedLinkShowsTheWindowAndEmitsInListOrder) {
  with_app([](harness& h, const webshell::app_handle& app) {
    listen_to_returns(h);
    auto* w = h.window("main");
    // The show and focus counters accumulate on the window, so each check compares a difference
    // from a recorded starting value.
    int shows = w->show_calls, focuses = w->focus_calls;
    drelk::forward_auth_urls(app, std::vector<std::string>{"drelk-desktop://billing/done?x=\"q\"", "/usr/bin/drelk",
                                   "drelk-desktop://auth/callback?code=c&state=s"});
    // Two of the three arguments are recognised, so there is one show and one focus per recognised
    // link, and none for the program path.
    EXPECT_EQ(w->show_calls - shows, 2);
    EXPECT_EQ(w->focus_calls - focuses, 2);
    // The payload is the link exactly as given, quotes included, and events follow the input
    // order.
    EXPECT_EQ(heard(h), (std::vector<std::pair<std::string, json>>{
                            {"desktop://billing-done", json("drelk-desktop://billing/done?x=\"q\"")},
                            {"desktop://auth-callback", json("drelk-desktop://auth/callback?code=c&state=s")}}));

    // No de-duplication.
    w->events.clear();
    // The same link twice yields two events.
    drelk::forward_auth_urls(app, std::vector<std::string>{"drelk-desktop://apps/connected", "drelk-desktop://apps/connected"});
    EXPECT_EQ(heard(h).size(), 2u);

    // Nothing recognised: the window is not even shown.
    shows = w->show_calls;
    drelk::forward_auth_urls(app, std::vector<std::string>{});
    // Neither an empty list nor a list of unrecognised arguments changes the show count.
    drelk::forward_auth_urls(app, std::vector<std::string>{"/usr/bin/drelk", "--verbose", "auth/callback"});
    EXPECT_EQ(w->show_calls, shows);
  });
}

// Parsed records are forwarded in their serialised form: the upper-case scheme arrives
// lower-cased, and the record with no matching path produces no event.
TEST(ForwardAuthUrls, ParsedUrlsGoOutInTheirSerialisation) {
  with_app([](harness& h, const webshell::app_handle& app) {
    listen_to_returns(h);
    std::vector<whatwg::url_record> urls;
    for (const char* t : {"DRELK-DESKTOP://billing/canceled", "drelk-desktop://nothing/here"})
      urls.push_back(*whatwg::parse(t).value);
    drelk::forward_auth_urls(app, urls);
    EXPECT_EQ(heard(h), (std::vector<std::pair<std::string, json>>{
                            {"desktop://billing-canceled", json("drelk-desktop://billing/canceled")}}));
  });
}

// Forwarding happens only for a JSON array whose items are all strings that parse as absolute
// URLs; each item then gives one event and one show. A single bad item drops the whole array, and
// an empty array, bare string, object or null does nothing.
TEST(DeepLinkListener, OnlyAWholeArrayOfAbsoluteUrlsIsForwarded) {
  struct row {
    const char* payload;
    std::vector<std::string> events;
  };
  const row rows[] = {
      {R"(["drelk-desktop://apps/connected"])", {"desktop://apps-connected"}},
      {R"(["drelk-desktop://apps/connected", "drelk-desktop://billing/done"])",
       {"desktop://apps-connected", "desktop://billing-done"}},
      {R"(["drelk-desktop://apps/connected", "not a url"])", {}},
      {R"(["drelk-desktop://apps/connected", 7])", {}},
      {R"("drelk-desktop://apps/connected")", {}},
      {R"({"url": "drelk-desktop://apps/connected"})", {}},
      {R"([])", {}},
      {R"(null)", {}},
  };
  with_app([&](harness& h, const webshell::app_handle& app) {
    listen_to_returns(h);
    auto* w = h.window("main");
    for (const auto& r : rows) {
      w->events.clear();
      int shows = w->show_calls;
      drelk::deep_link_listener(app, json::parse(r.payload));
      std::vector<std::string> names;
      for (const auto& e : w->events) names.push_back(e.event);
      EXPECT_EQ(names, r.events) << r.payload;
      // The number of shows must equal the number of events, so a rejected payload shows nothing.
      EXPECT_EQ(w->show_calls - shows, static_cast<int>(r.events.size())) << r.payload;
    }
  });
}

// The first launch, with no arguments, only shows the window. The second call adds two shows, one
// for the launch and one for its link. The working-directory argument has no visible effect.
TEST(SingleInstanceCallback, EveryLaunchShowsTheWindowAndItsReturnLinksGoOn) {
  with_app([](harness& h, const webshell::app_handle& app) {
    listen_to_returns(h);
    auto* w = h.window("main");
    // The window is hidden first, so the visibility check can only pass if the callback shows it.
    w->visible = false;
    int shows = w->show_calls;
    drelk::single_instance_callback(app, {}, "");
    EXPECT_EQ(w->show_calls - shows, 1);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(heard(h).empty());

    drelk::single_instance_callback(app, {"/usr/bin/drelk", "drelk-desktop://auth/callback?code=c"}, "/ignored");
    EXPECT_EQ(w->show_calls - shows, 3);
    EXPECT_EQ(heard(h), (std::vector<std::pair<std::string, json>>{
                            {"desktop://auth-callback", json("drelk-desktop://auth/callback?code=c")}}));
  });
}

// --- the running program --------------------------------------------------------------

TEST(RunningInstance, UrlEventsAfterSetupReachThePageThroughTheProgramsHandler) {
  // URL events are delivered through the event loop, so the test pumps with a 5-second limit
  // instead of expecting them at once.
  run_app([](harness& h) {
    listen_to_returns(h);
    auto* w = h.window("main");
    w->visible = false;
    appkit::post_url_event({"drelk-desktop://billing/done"});
    ASSERT_TRUE(h.pump_until([&] { return !w->events.empty(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);
    appkit::post_url_event({"drelk-desktop://billing/done"});
    appkit::post_url_event({"drelk-desktop://not/a/return"});
    // Both the second billing link and the unrecognised link are posted; after the second event
    // arrives, an extra 100 ms of pumping would let a third event for the unrecognised link
    // appear.
    ASSERT_TRUE(h.pump_until([&] { return w->events.size() >= 2; }, std::chrono::seconds(5)));
    h.pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heard(h), (std::vector<std::pair<std::string, json>>{
                            {"desktop://billing-done", json("drelk-desktop://billing/done")},
                            {"desktop://billing-done", json("drelk-desktop://billing/done")}}));
  });
}

TEST(RunningInstance, ItsOwnLaunchLinkIsTheDeepLinkFacilitysCurrentLink) {
  // Launch arguments are set before run_app, so the program reads them at start.
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk", "drelk-desktop://auth/callback?code=first"});
  run_app([](harness& h) {
    auto a = h.invoke("main", "plugin:deep-link|get_current");
    ASSERT_TRUE(a.ok) << a.error();
    // get_current returns the launch link as a one-element array.
    EXPECT_EQ(a.value, json::array({"drelk-desktop://auth/callback?code=first"}));
  });
}

TEST(RunningInstance, WithoutALaunchLinkThereIsNoCurrentLink) {
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk"});
  run_app([](harness& h) {
    auto a = h.invoke("main", "plugin:deep-link|get_current");
    ASSERT_TRUE(a.ok) << a.error();
    // With only the program path among the launch arguments, get_current returns JSON null rather
    // than an empty array.
    EXPECT_EQ(a.value, json(nullptr));
  });
}

}  // namespace
