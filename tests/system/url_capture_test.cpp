// The URL-event handler and launch capture through the object runtime, and the relay message.
#include <gtest/gtest.h>

#include "platform/facilities/single_instance.h"
#include "platform/macos/appkit/application.h"
#include "platform/macos/foundation/foundation.h"
#include "src/macos_auth/macos_auth.h"
#include "tests/system/harness.h"

using namespace system_test;
namespace auth = drelk::macos_auth;
using objc::id;
using objc::SEL;
using webshell::json;

namespace {

// Looks up or registers the selector with the runtime, so each message send below can name its
// selector as plain text.
SEL S(const char* name) { return objc::sel_registerName(name); }

// Counts the pump's passes and keeps the date each one waited for.
struct pump_counter {
  // Reset by every constructor, so a test counts only the passes made after it built its counter.
  static inline int passes = 0;
  // The largest number of seconds into the future of any until-date seen; the tests bound it to
  // show that each pass waits only a short slice.
  static inline double longest_wait = 0;
  // The implementation that class_replaceMethod handed back; counted forwards to it, so the real
  // event fetch still runs.
  static inline objc::IMP original = nullptr;

  // Stands in for the application's event fetch: it counts the call, measures the until-date with
  // timeIntervalSinceNow, keeps the largest value, then passes every argument unchanged to the
  // saved implementation and returns its result.
  static id counted(id self, SEL cmd, objc::NSUInteger mask, id until, id mode, objc::BOOL dequeue) {
    ++passes;
    double wait = objc::msg_send<double>(until, S("timeIntervalSinceNow"));
    if (wait > longest_wait) longest_wait = wait;
    using fn = id (*)(id, SEL, objc::NSUInteger, id, id, objc::BOOL);
    return reinterpret_cast<fn>(original)(self, cmd, mask, until, mode, dequeue);
  }

  pump_counter() {
    passes = 0;
    longest_wait = 0;
    // The type string matches the selector's signature: an object return, self, selector, an
    // unsigned integer mask, two objects and a BOOL.
    original = objc::class_replaceMethod(objc::objc_getClass("NSApplication"),
                                         S("nextEventMatchingMask:untilDate:inMode:dequeue:"),
                                         objc::as_imp(counted), "@@:Q@@B");
  }
};

// A link among the launch arguments is captured during the first pump pass, so the wait ends
// there, and creating the handler also makes it the application's delegate.
TEST(LaunchCapture, ASecondLaunchsLinkIsCapturedAfterTheFirstPass) {
  // The first argument is the program path; only the second is shaped like a link.
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk", "drelk-desktop://auth/callback?code=c&state=s"});
  pump_counter pump;
  EXPECT_EQ(auth::auth_url_from_launch(), "drelk-desktop://auth/callback?code=c&state=s");
  // Exactly one pass shows that the capture ends the loop as soon as the link arrives, not after a
  // fixed count.
  EXPECT_EQ(pump.passes, 1);
  EXPECT_LE(pump.longest_wait, 0.05);
  EXPECT_NE(auth::HANDLER.load(), nullptr);
  // The handler became the application's delegate.
  id app = objc::msg_send<id>(objc::objc_getClass("NSApplication"), S("sharedApplication"));
  EXPECT_EQ(objc::msg_send<id>(app, S("delegate")), auth::HANDLER.load());
}

// With no link the loop runs its full 30 passes; at no more than 0.05 s each, the launch wait is
// bounded at 30 × 0.05 = 1.5 s.
TEST(LaunchCapture, ALaunchWithoutALinkWaitsAllThirtyPasses) {
  // Neither an option nor a web address counts as a link, so nothing ends the wait early.
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk", "--no-link", "https://example.com/"});
  pump_counter pump;
  EXPECT_EQ(auth::auth_url_from_launch(), std::nullopt);
  EXPECT_EQ(pump.passes, 30);
  // A positive wait shows that each pass blocks briefly rather than spinning.
  EXPECT_GT(pump.longest_wait, 0.0);
  EXPECT_LE(pump.longest_wait, 0.05);
}

// All three links arrive in the same pass; the "nothing" link is dropped, and the last kept link
// replaces the billing one.
TEST(LaunchCapture, TheLatestLinkOfOnePassWins) {
  appkit::set_launch_arguments_for_testing(
      {"/usr/bin/drelk", "drelk-desktop://billing/done", "drelk-desktop://nothing", "drelk-desktop://apps/connected"});
  pump_counter pump;
  EXPECT_EQ(auth::auth_url_from_launch(), "drelk-desktop://apps/connected");
  EXPECT_EQ(pump.passes, 1);
}

// With no primary handler installed, store_auth_url keeps only recognised links, a later one
// replacing an earlier one, and drops both the "nothing" path and plain text.
TEST(LaunchCapture, WithoutPrimaryLinksAreKeptLatestFirstAndOthersDropped) {
  EXPECT_EQ(auth::captured_auth_url(), std::nullopt);
  auth::store_auth_url("drelk-desktop://nothing/here");
  EXPECT_EQ(auth::captured_auth_url(), std::nullopt);
  auth::store_auth_url("drelk-desktop://billing/done");
  auth::store_auth_url("drelk-desktop://auth/callback?code=2");
  auth::store_auth_url("x");
  EXPECT_EQ(auth::captured_auth_url(), "drelk-desktop://auth/callback?code=2");
  // A second read returns the same link, so reading it does not consume it.
  EXPECT_EQ(auth::captured_auth_url(), "drelk-desktop://auth/callback?code=2") << "read by copy";
  // A captured link ends the wait before any pumping.
  pump_counter pump;
  EXPECT_EQ(auth::auth_url_from_launch(), "drelk-desktop://auth/callback?code=2");
  // Zero passes: auth_url_from_launch checks for a captured link before it pumps at all.
  EXPECT_EQ(pump.passes, 0);
}

// Once the page listens for the billing event, a stored billing link is delivered as that event's
// payload and is not captured.
TEST(LaunchCapture, WithPrimaryLinksGoToThePageAndNothingIsCaptured) {
  run_app([](harness& h) {
    ASSERT_TRUE(h.listen("main", "desktop://billing-done").ok);
    auth::store_auth_url("drelk-desktop://billing/done");
    // Delivery needs the loop to run, so the script pumps for up to 5 s until the window has
    // recorded an event.
    ASSERT_TRUE(h.pump_until([&] { return !h.window("main")->events.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(h.window("main")->events[0].payload, json("drelk-desktop://billing/done"));
  });
  // Checked after run_app returns, which shows the delivered link was never captured as well.
  EXPECT_EQ(auth::captured_auth_url(), std::nullopt);
}

// A class already registered under the handler's name makes handler creation fail quietly: HANDLER
// stays null, nothing reaches the launch link, and nothing is written to stderr.
TEST(LaunchCapture, AClassOfTheHandlersNameThatExistsMeansNoHandlerAndNoError) {
  objc::Class taken = objc::objc_allocateClassPair(objc::objc_getClass("NSObject"), "DrelkGetUrlHandler", 0);
  ASSERT_NE(taken, nullptr);
  // The class is registered so that the name is taken before ensure_handler runs.
  objc::objc_registerClassPair(taken);
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk", "drelk-desktop://billing/done"});
  // Stderr is captured from here through the whole wait, so a message from either ensure_handler
  // or auth_url_from_launch would fail the final check.
  testing::internal::CaptureStderr();
  pump_counter pump;
  auth::ensure_handler();
  EXPECT_EQ(auth::HANDLER.load(), nullptr);
  // Nobody takes the launch's event: the wait runs its course.
  EXPECT_EQ(auth::auth_url_from_launch(), std::nullopt);
  EXPECT_EQ(pump.passes, 30);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Repeated calls to ensure_handler and install_primary_handler keep the first handler object
// rather than making another.
TEST(LaunchCapture, TheHandlerIsMadeAndInstalledOnce) {
  auth::ensure_handler();
  id first = auth::HANDLER.load();
  ASSERT_NE(first, nullptr);
  auth::ensure_handler();
  auth::install_primary_handler(webshell::app_handle());
  EXPECT_EQ(auth::HANDLER.load(), first);
  EXPECT_NE(objc::objc_getClass("DrelkGetUrlHandler"), nullptr);
  // The URL event goes to it.
  objc::autorelease_pool pool;
  // A true result means a handler accepted the URL event, here the one installed above.
  EXPECT_TRUE(foundation::dispatch_apple_event(foundation::make_url_event("drelk-desktop://billing/done")));
}

TEST(UrlHandler, AppleEventsAndTheCurrentEvent) {
  auth::ensure_handler();
  objc::autorelease_pool pool;
  id handler = auth::HANDLER.load();
  // Direct object without text: the event's own string value counts.
  id no_text = foundation::make_apple_event(foundation::kInternetEventClass, foundation::kAEGetURL,
                                            {{foundation::keyDirectObject, foundation::make_apple_event(0, 0, {})}},
                                            "drelk-desktop://apps/connected");
  EXPECT_EQ(auth::url_from_descriptor(no_text), "drelk-desktop://apps/connected");
  // An event with no direct object and no string yields no link.
  id nothing = foundation::make_apple_event(foundation::kInternetEventClass, foundation::kAEGetURL, {});
  EXPECT_EQ(auth::url_from_descriptor(nothing), std::nullopt);

  // A nil event and a nil reply must be tolerated, and neither this call nor the next stores
  // anything.
  objc::msg_send<void>(handler, S("handleGetURLEvent:withReplyEvent:"), static_cast<id>(nullptr),
                       static_cast<id>(nullptr));
  objc::msg_send<void>(handler, S("handleGetURLEvent:withReplyEvent:"), nothing, static_cast<id>(nullptr));
  EXPECT_EQ(auth::captured_auth_url(), std::nullopt);
  objc::msg_send<void>(handler, S("handleGetURLEvent:withReplyEvent:"), no_text, static_cast<id>(nullptr));
  EXPECT_EQ(auth::captured_auth_url(), "drelk-desktop://apps/connected");
}

// application:openURLs: tolerates a nil array, an empty array and nil entries; web links are
// skipped, and a nil entry after a kept link does not undo it.
TEST(UrlHandler, OpenUrlsSkipsNilEntriesAndOtherLinks) {
  auth::ensure_handler();
  objc::autorelease_pool pool;
  id handler = auth::HANDLER.load();
  SEL open = S("application:openURLs:");
  id none = nullptr;
  objc::msg_send<void>(handler, open, none, none);
  objc::msg_send<void>(handler, open, none, foundation::make_array({}));
  objc::msg_send<void>(handler, open, none,
                       foundation::make_array({nullptr, foundation::make_url("https://example.com/auth")}));
  EXPECT_EQ(auth::captured_auth_url(), std::nullopt);
  objc::msg_send<void>(handler, open, none,
                       foundation::make_array({foundation::make_url("drelk-desktop://billing/done"), nullptr}));
  EXPECT_EQ(auth::captured_auth_url(), "drelk-desktop://billing/done");
}

TEST(UrlHandler, StringsBecomeTextWithReplacementCharacters) {
  objc::autorelease_pool pool;
  struct row {
    std::string bytes;
    std::string text;
  };
  // Well-formed text passes through unchanged, ill-formed bytes become U+FFFD, empty stays empty,
  // and an embedded NUL ends the text, so "cut\0off" reads as "cut".
  const row rows[] = {{"drelk-desktop://auth/callback", "drelk-desktop://auth/callback"},
                      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
                      {"\xe2\x82", "\xef\xbf\xbd"},
                      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
                      {"", ""},
                      {std::string("cut\0off", 7), "cut"}};
  for (const auto& r : rows) EXPECT_EQ(auth::nsstring(foundation::make_string(r.bytes)), r.text) << r.bytes;
  // A nil string gives no value, not an empty one.
  EXPECT_EQ(auth::nsstring(nullptr), std::nullopt);
  // A bad link is classified like any other text.
  auth::store_auth_url(*auth::nsstring(foundation::make_string("drelk-desktop://auth/callback?x=\xff")));
  EXPECT_EQ(auth::captured_auth_url(), "drelk-desktop://auth/callback?x=\xef\xbf\xbd");
}

TEST(RelayMessage, BuildingAndReadingIt) {
  using single_instance::parse_message;
  const std::string L = "drelk-desktop://auth/callback?code=c";
  struct row {
    const char* name;
    std::string cwd;
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> relayed;  // the arguments the running instance reads back
  };
  const std::string fffd = "\xef\xbf\xbd";
  // Message layout: the directory, a NUL pair, then the arguments separated by single NULs, with
  // the link last; "program alone" is 1 + 2 + 14 + 1 = 18 bytes before L. A link that is already
  // an argument is not repeated, and ill-formed text becomes U+FFFD.
  const row rows[] = {
      {"program alone", "/", {"/usr/bin/drelk"}, std::string("/\0\0/usr/bin/drelk\0", 18) + L, {"/usr/bin/drelk", L}},
      {"link already an argument", "/home/u", {"drelk", L}, std::string("/home/u\0\0drelk\0", 15) + L, {"drelk", L}},
      {"no directory", "", {"drelk"}, std::string("\0\0drelk\0", 8) + L, {"drelk", L}},
      {"no arguments", "/", {}, std::string("/\0\0", 3) + L, {L}},
      {"directory not UTF-8", "/tmp/\xff", {"drelk"}, "/tmp/" + fffd + std::string("\0\0drelk\0", 8) + L, {"drelk", L}},
      {"argument not UTF-8", "/", {"drelk", "--x=\xc3"}, std::string("/\0\0drelk\0--x=", 13) + fffd + std::string(1, '\0') + L,
       {"drelk", "--x=" + fffd, L}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string m = auth::relay_message(r.cwd, r.args, L);
    EXPECT_EQ(m, r.message);
    // Parsing the built message must give back the arguments the running instance acts on, with
    // the link as the last one.
    auto back = parse_message(m);
    EXPECT_EQ(back.arguments, r.relayed);
  }

  struct parsed_row {
    const char* name;
    std::string message;
    std::string cwd;
    std::vector<std::string> args;
  };
  // The first NUL pair splits the directory from the arguments; without a pair nothing is read. In
  // "/x\0\0\0y" the pair follows "/x", and the third NUL separates an empty argument from "y".
  const parsed_row parsed[] = {
      {"empty message", "", "", {}},
      {"no separator", std::string("/home\0drelk\0", 12) + L, "", {}},
      {"separator only", std::string("\0\0", 2), "", {""}},
      {"empty arguments kept", std::string("/\0\0a\0\0b", 7), "/", {"a", "", "b"}},
      {"separator at the first pair", std::string("/x\0\0\0y", 6), "/x", {"", "y"}},
  };
  for (const auto& p : parsed) {
    SCOPED_TRACE(p.name);
    auto back = parse_message(p.message);
    EXPECT_EQ(back.working_directory, p.cwd);
    EXPECT_EQ(back.arguments, p.args);
  }
}

}  // namespace
