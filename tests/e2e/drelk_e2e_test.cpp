// The real drelk binary end to end, on the X display that tests/e2e/xvfb_run.sh starts
// around this test binary. Each test serves (or refuses) the test build's loopback origins
// itself on ephemeral ports, starts drelk with a private home, and watches it through screenshots, the X
// server's view of its window, the requests its servers receive, and its exit status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/drelk_child.h"
#include "tests/e2e/polling.h"
#include "tests/e2e/hosted_page.h"
#include "tests/e2e/return_page.h"
#include "tests/e2e/keyring_daemon.h"
#include "src/context.h"
#include "tests/e2e/screen.h"
#include "tests/support/refused_port.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using e2e::image;
using e2e::rgb;
using json = nlohmann::json;
using test_support::tls_server;

constexpr rgb offline_background = rgb::of(0xf4f4f5);
constexpr rgb card_white = rgb::of(0xffffff);
constexpr rgb button_dark = rgb::of(0x18181b);
constexpr rgb home_colour = rgb::of(e2e::hosted_page_colour);

// The window: 1280 x 840 at the screen's origin (no window manager, no title bar).
constexpr int window_width = 1280, window_height = 840;
// A column through the card's padding (the card is 448 px wide, centred: x 416..864).
constexpr int card_padding_x = 430;
// A column through the full-width Retry button clear of its label and of the heading, which
// share the button's colour.
constexpr int button_scan_x = 480;

// The variants whose origins a test build lets the environment move to another port.
const std::map<std::string, std::string> port_variables = {
    {"prod", "DRELK_TEST_PROD_PORT"}, {"stage", "DRELK_TEST_STAGE_PORT"}, {"dev", "DRELK_TEST_DEV_PORT"}};

using e2e::percent_decode;
using e2e::wait_until;

// "/p?a=1&b=x%20y" -> {a: "1", b: "x y"}
std::map<std::string, std::string> query_of(const std::string& target) {
  std::map<std::string, std::string> q;
  auto at = target.find('?');
  if (at == std::string::npos) return q;
  std::string rest = target.substr(at + 1);
  for (std::size_t start = 0; start <= rest.size();) {
    auto end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    std::string pair = rest.substr(start, end - start);
    auto eq = pair.find('=');
    if (eq != std::string::npos) q[pair.substr(0, eq)] = percent_decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return q;
}

// The Retry button's middle row: the longest run of the button colour in the scan column,
// when it is button-sized and sits on the white card. Nothing when there is no such button
// (a disabled button is drawn at 0.6 opacity, a lighter grey).
std::optional<int> retry_button_y(const image& img) {
  auto [top, length] = img.longest_run_in_column(button_scan_x, button_dark);
  if (length < 20 || length > 80) return std::nullopt;
  if (img.at(button_scan_x, top - 12) != card_white || img.at(button_scan_x, top + length + 12) != card_white)
    return std::nullopt;
  return top + length / 2;
}

// The offline page's card: background around it, a white card in the middle, the dark
// Retry button in the card.
bool shows_offline_card(const image& img) {
  return img.at(10, 10) == offline_background && img.at(window_width - 10, window_height - 10) == offline_background &&
         img.longest_run_in_column(card_padding_x, card_white).second >= 100 &&
         img.count_in_column(window_width / 2, 0, window_height, card_white) >= 50 &&
         retry_button_y(img).has_value();
}

bool shows_home(const image& img) {
  return img.at(window_width / 2, window_height / 2) == home_colour && img.at(10, 10) == home_colour &&
         img.at(window_width - 10, window_height - 10) == home_colour;
}

// The colour all over the window (sampled every 20 px), or nothing when it varies.
std::optional<rgb> window_colour(const image& img) {
  rgb first = img.at(0, 0);
  for (int y = 0; y < window_height; y += 20)
    for (int x = 0; x < window_width; x += 20) {
      // The standard window buttons (and their soft shadow) over the page's top-left corner.
      if (x < 80 && y < 48) continue;
      if (img.at(x, y) != first) return std::nullopt;
    }
  return first;
}

test_support::scripted_response json_reply(const json& body) {
  auto r = test_support::reply(200, body.dump());
  r.content_type = "application/json";
  return r;
}

// An answer the hosted page reported: whether the call resolved, and the JSON text of the
// value it resolved or rejected with.
struct answer {
  bool ok = false;
  std::string value;
};

class DrelkE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under tests/e2e/xvfb_run.sh";
    home_ = fs::temp_directory_path() /
            ("drelk_e2e." + std::to_string(getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / "bin");
    // Stand-ins for the desktop's URL openers: they only record what they were asked.
    for (const char* tool : {"xdg-open", "gio"}) {
      fs::path p = home_ / "bin" / tool;
      std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened_log().string() << "'\n";
      fs::permissions(p, fs::perms::owner_all);
    }
  }

  void TearDown() override {
    app_.reset();
    servers_.clear();
    refused_.clear();
    if (HasFailure()) {
      std::fprintf(stderr, "kept for inspection (screenshots, drelk.log): %s\n", home_.c_str());
    } else {
      std::error_code ec;
      fs::remove_all(home_, ec);
    }
  }

  fs::path opened_log() const { return home_ / "opened.log"; }
  std::string opened() const {
    std::ifstream in(opened_log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A server of the variant's origin ("prod", "stage") on an ephemeral loopback port, with the
  // test certificate; the program started next is told its port.
  tls_server* serve(const std::string& variant) {
    auto s = std::make_unique<tls_server>(test_support::test_cert("server.pem"),
                                          test_support::test_cert("server.key"));
    if (!s->error().empty()) {
      ADD_FAILURE() << "cannot serve a loopback port: " << s->error();
      return nullptr;
    }
    ports_[variant] = s->port();
    servers_.push_back(std::move(s));
    return servers_.back().get();
  }

  // The variant's origin as the program started by start() sees it.
  std::string origin_of(const std::string& variant) const {
    std::string base = variant == "stage" ? STAGE_ORIGIN : PROD_ORIGIN;
    return base.substr(0, base.rfind(':')) + ":" + std::to_string(ports_.at(variant));
  }

  // The home of an origin: health 200, the hosted page at "/", no step yet.
  tls_server* serve_hosted_page(const std::string& variant) {
    tls_server* s = serve(variant);
    if (!s) return nullptr;
    auto page = test_support::reply(200, e2e::hosted_page);
    page.content_type = "text/html; charset=utf-8";
    s->script("/", page);
    s->script("/api/health", test_support::reply(200, "ok"));
    s->script("/next", json_reply({{"id", 0}}));
    s->script("/loaded", test_support::reply(204));
    s->script("/report", test_support::reply(204));
    s->script("/mousedown", test_support::reply(204));
    return s;
  }

  // The variant's origin on a loopback port held bound but not listening: every connection
  // to it is refused.
  bool refuse_connections(const std::string& variant) {
    refused_.push_back(std::make_unique<test_support::refused_port>());
    if (refused_.back()->port() == 0) {
      ADD_FAILURE() << "cannot hold a loopback port: " << std::strerror(errno);
      return false;
    }
    ports_[variant] = refused_.back()->port();
    return true;
  }

  // Starts drelk with its origins on this test's ports; an origin the test does not serve
  // refuses connections.
  void start(std::map<std::string, std::string> env = {}) {
    for (const auto& [variant, name] : port_variables) {
      if (!ports_.count(variant)) ASSERT_TRUE(refuse_connections(variant));
      env[name] = std::to_string(ports_[variant]);
    }
    env["PATH"] = (home_ / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    app_ = std::make_unique<e2e::drelk_child>(home_, env);
    ASSERT_TRUE(app_->started());
  }

  std::optional<image> shot() {
    ++shots_;
    return e2e::screenshot();
  }

  // Screenshots until one satisfies `want`; the last one taken when none did.
  std::pair<bool, std::optional<image>> wait_screen(const std::function<bool(const image&)>& want,
                                                    clock_type::duration limit) {
    auto deadline = clock_type::now() + limit;
    std::optional<image> last;
    for (;;) {
      if (auto img = shot()) {
        if (want(*img)) return {true, img};
        last = std::move(img);
      }
      if (clock_type::now() >= deadline) return {false, last};
      std::this_thread::sleep_for(100ms);
    }
  }

  // Waits until the hosted page has loaded `loads` times and fills the window.
  bool wait_home(tls_server& s, int loads = 1) {
    if (!wait_until([&] { return s.requests_for("/loaded") >= loads; }, 30s)) return false;
    return wait_screen(shows_home, 15s).first;
  }

  // Hands the page a step without waiting for its answer.
  int send_step(tls_server& s, json step) {
    int id = ++step_id_;
    step["id"] = id;
    s.script("/next", json_reply(step));
    return id;
  }

  // Runs a command through the hosted page and gives the answer it reported.
  std::optional<answer> call(tls_server& s, json step, clock_type::duration limit = 20s) {
    int id = send_step(s, std::move(step));
    std::string prefix = "/report?id=" + std::to_string(id) + "&";
    std::optional<answer> got;
    wait_until([&] {
      for (const auto& t : s.targets()) {
        if (t.rfind(prefix, 0) != 0) continue;
        auto q = query_of(t);
        got = answer{q["ok"] == "1", q["value"]};
        return true;
      }
      return false;
    }, limit);
    return got;
  }

  // A close request as a window manager sends it; the window is hidden afterwards.
  void close_and_see_hidden(unsigned long window) {
    int st = -1;
    e2e::capture(std::string(CLOSE_REQUEST_PATH) + " " + std::to_string(window), &st);
    ASSERT_EQ(st, 0) << "x_close_request failed";
    EXPECT_TRUE(wait_until([&] { return e2e::map_state(window) == "IsUnMapped"; }, 10s))
        << "map state " << e2e::map_state(window);
  }

  fs::path home_;
  std::unique_ptr<e2e::drelk_child> app_;
  std::vector<std::unique_ptr<tls_server>> servers_;
  std::vector<std::unique_ptr<test_support::refused_port>> refused_;
  std::map<std::string, std::uint16_t> ports_;
  int shots_ = 0;
  int step_id_ = 0;
};

// --- the offline page ---------------------------------------------------------------

TEST_F(DrelkE2e, TheStartPagesColourShowsWhileTheStartupProbeWaitsThenTheCardComes) {
  tls_server* s = serve("prod");
  ASSERT_TRUE(s);
  s->script("/api/health", test_support::never_answer());
  start();
  ASSERT_TRUE(wait_until([&] { return s->requests_for("/api/health") >= 1; }, 30s))
      << "the start-up probe never reached the server";
  auto probed = clock_type::now();

  // The window is mapped and painted in the start page's background before the probe holds
  // the main thread: the page's own colour all over, never the card. Only shots finished
  // before the probe can have given up are judged.
  int seen = 0;
  for (;;) {
    auto img = shot();
    ASSERT_TRUE(img) << "screenshot failed";
    unsigned long w = e2e::find_main_window();
    if (clock_type::now() >= probed + 3500ms) break;
    ++seen;
    auto colour = window_colour(*img);
    EXPECT_EQ(colour ? e2e::to_string(*colour) : "not one colour", e2e::to_string(offline_background))
        << "not the start page's plain colour during the hold (shot " << shots_ << ")";
    ASSERT_NE(w, 0u) << "no window during the hold";
    EXPECT_EQ(e2e::map_state(w), "IsViewable");
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(seen, 1);

  // The probe gives up at its time limit and the offline card follows.
  auto [card, last] = wait_screen(shows_offline_card, 20s);
  EXPECT_TRUE(card) << "no offline card after the probe gave up (last shot " << shots_ << ")";
}

TEST_F(DrelkE2e, UnreachableOriginShowsTheOfflineCard) {
  ASSERT_TRUE(refuse_connections("prod"));
  start();
  auto [card, img] = wait_screen(shows_offline_card, 30s);
  ASSERT_TRUE(card) << "no offline card (last shot " << shots_ << ")";
  // The page fills exactly the window at the origin.
  EXPECT_EQ(img->at(0, 0), offline_background);
  EXPECT_EQ(img->at(window_width - 1, window_height - 1), offline_background);
  EXPECT_NE(img->at(window_width, 0), offline_background);
  EXPECT_NE(img->at(0, window_height), offline_background);
}

TEST_F(DrelkE2e, RetryProbesAtOnceThroughTheBridgeAndTheCardComesBack) {
  tls_server* s = serve("prod");
  ASSERT_TRUE(s);
  s->script("/api/health", test_support::reply(503, "down"));
  start();
  auto [card, img] = wait_screen(shows_offline_card, 30s);
  ASSERT_TRUE(card) << "no offline card (last shot " << shots_ << ")";
  int button_y = *retry_button_y(*img);

  // The first request is the start-up's, the second the monitor's; its next one is 3 s away.
  ASSERT_TRUE(wait_until([&] { return s->requests_for("/api/health") >= 2; }, 15s))
      << "the offline monitor never probed";
  std::this_thread::sleep_for(300ms);
  int before = s->requests_for("/api/health");
  int st = -1;
  e2e::capture("xdotool mousemove --sync " + std::to_string(window_width / 2) + " " +
                   std::to_string(button_y) + " click 1",
               &st);
  ASSERT_EQ(st, 0) << "xdotool failed";
  EXPECT_TRUE(wait_until([&] { return s->requests_for("/api/health") > before; }, 1500ms))
      << "no health probe within 1.5 s of the click: the Retry did not reach offline_retry";

  // The retry failed: the card again, its button enabled (full colour, not the 0.6 look).
  std::this_thread::sleep_for(500ms);
  auto [again, after] = wait_screen(shows_offline_card, 10s);
  EXPECT_TRUE(again) << "no card with an enabled Retry after the retry (last shot " << shots_ << ")";
}

// --- the hosted page ----------------------------------------------------------------

TEST_F(DrelkE2e, HostedPageGetsItsConfigAndMalformedCallsAreRefused) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";

  const std::string config = std::string(R"({"apiBase":")") + origin_of("prod") +
                             R"(/api","clientVersion":"0.378.0","variant":"prod"})";
  auto a = call(*s, {{"cmd", "bootstrap_config"}});
  ASSERT_TRUE(a) << "no answer to bootstrap_config";
  EXPECT_TRUE(a->ok);
  EXPECT_EQ(a->value, config);

  struct row {
    const char* name;
    json step;
    std::string refusal;
  };
  const row rows[] = {
      {"hover not a boolean", {{"cmd", "set_window_drag_hover"}, {"args", {{"hover", 1}}}},
       "invalid args `hover` for command `set_window_drag_hover`: invalid type: integer `1`, expected a boolean"},
      {"url missing", {{"cmd", "open_external_url"}, {"args", json::object()}},
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {"url null", {{"cmd", "open_external_url"}, {"args", {{"url", nullptr}}}},
       "invalid args `url` for command `open_external_url`: invalid type: null, expected a string"},
      {"byte payload", {{"cmd", "open_external_url"}, {"bytes", {104, 116, 116, 112}}},
       "invalid args `url` for command `open_external_url`: command open_external_url expected a value "
       "for key url but the IPC call used a bytes payload"},
      {"name in the wrong case", {{"cmd", "Window_show"}, {"args", json::object()}},
       "Command Window_show not allowed by ACL"},
      {"offline-only command", {{"cmd", "offline_retry"}, {"args", json::object()}},
       "Command offline_retry not allowed by ACL"},
      {"not http(s)", {{"cmd", "open_external_url"}, {"args", {{"url", "ftp://x"}}}},
       "Only http and https URLs are allowed."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = call(*s, r.step);
    ASSERT_TRUE(got) << "no answer";
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(json::parse(got->value, nullptr, false), json(r.refusal)) << got->value;
    ASSERT_TRUE(app_->running()) << "drelk ended";
  }
  EXPECT_EQ(opened(), "") << "a refused URL reached the opener";

  // The opener stand-in does record what does reach it.
  const std::string url = "https://drelk.invalid/e2e?x=1";
  auto opened_call = call(*s, {{"cmd", "open_external_url"}, {"args", {{"url", url}}}});
  ASSERT_TRUE(opened_call);
  EXPECT_TRUE(opened_call->ok) << opened_call->value;
  EXPECT_EQ(opened(), url + "\n");

  auto still = call(*s, {{"cmd", "bootstrap_config"}});
  ASSERT_TRUE(still) << "no answer to bootstrap_config after the refusals";
  EXPECT_EQ(still->value, config);
}

TEST_F(DrelkE2e, ReloadWhileUnhealthyShowsTheCardAndTheMonitorBringsTheHomeBack) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";

  s->script("/api/health", test_support::reply(503, "down"));
  send_step(*s, {{"cmd", "window_reload"}});
  auto [card, img] = wait_screen(shows_offline_card, 20s);
  ASSERT_TRUE(card) << "window_reload with a failing health did not show the card (last shot " << shots_ << ")";

  // Nothing for the next page load to run again.
  s->script("/next", json_reply({{"id", 0}}));
  int loads = s->requests_for("/loaded");
  s->script("/api/health", test_support::reply(200, "ok"));
  auto healthy = clock_type::now();
  // The monitor probes every 3 s; two of its rounds and the page load fit well in 15 s.
  auto [home, last] = wait_screen(shows_home, 15s);
  ASSERT_TRUE(home) << "the home did not come back by itself (last shot " << shots_ << ")";
  std::fprintf(stderr, "home back %.1f s after health returned\n",
               std::chrono::duration<double>(clock_type::now() - healthy).count());
  EXPECT_GT(s->requests_for("/loaded"), loads);

  // It is the hosted home again, bridge and all.
  auto a = call(*s, {{"cmd", "bootstrap_config"}});
  ASSERT_TRUE(a) << "no answer from the page that came back";
  EXPECT_TRUE(a->ok) << a->value;
}

TEST_F(DrelkE2e, AppQuitEndsTheProcessWithStatusZero) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";
  send_step(*s, {{"cmd", "app_quit"}});
  EXPECT_EQ(app_->wait_exit(20s), std::optional<int>(0));
}

// --- closing and showing the window -------------------------------------------------

TEST_F(DrelkE2e, CloseRequestHidesTheWindowAndTheProcessLivesOn) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";
  unsigned long w = e2e::find_main_window();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(e2e::map_state(w), "IsViewable");

  ASSERT_NO_FATAL_FAILURE(close_and_see_hidden(w));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(app_->running()) << "the close request ended the process";
  EXPECT_EQ(e2e::map_state(w), "IsUnMapped") << "the window came back by itself";
  // The hidden page still runs and gets answers.
  auto a = call(*s, {{"cmd", "bootstrap_config"}}, 30s);
  ASSERT_TRUE(a) << "the hidden page did not answer";
  EXPECT_TRUE(a->ok) << a->value;
}

TEST_F(DrelkE2e, WindowShowFromTheHostedPageBringsTheHiddenWindowBack) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";
  unsigned long w = e2e::find_main_window();
  ASSERT_NE(w, 0u);
  ASSERT_NO_FATAL_FAILURE(close_and_see_hidden(w));

  auto a = call(*s, {{"cmd", "window_show"}}, 30s);
  ASSERT_TRUE(a) << "no answer to window_show";
  EXPECT_TRUE(a->ok) << a->value;
  EXPECT_TRUE(wait_until([&] { return e2e::map_state(w) == "IsViewable"; }, 10s))
      << "map state " << e2e::map_state(w);
  EXPECT_TRUE(wait_screen(shows_home, 10s).first) << "the shown window lacks the page (last shot " << shots_ << ")";
}

// --- secrets in the keyring ----------------------------------------------------------

TEST_F(DrelkE2e, SessionTokenWrittenByThePageIsReadByTheNextProcess) {
  e2e::keyring_daemon keyring(home_ / "keyring");
  ASSERT_TRUE(keyring.running()) << "the keyring daemon did not come up: " << keyring.log();
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";

  const std::string token = "e2e token " + std::to_string(getpid()) + " \u00e9";
  struct step {
    const char* name;
    json call;
    bool ok;
    json value;
  };
  const step first[] = {
      {"nothing stored yet", {{"cmd", "session_token_read"}}, true, nullptr},
      {"write the token", {{"cmd", "session_token_write"}, {"args", {{"token", token}}}}, true, nullptr},
      {"read it back", {{"cmd", "session_token_read"}}, true, token},
      {"write a verifier", {{"cmd", "oauth_pkce_write"}, {"args", {{"verifier", "  v-1\n"}}}}, true, nullptr},
      {"a blank verifier", {{"cmd", "oauth_pkce_write"}, {"args", {{"verifier", " "}}}}, false,
       "PKCE verifier is empty."},
  };
  for (const auto& st : first) {
    SCOPED_TRACE(st.name);
    auto a = call(*s, st.call);
    ASSERT_TRUE(a) << "no answer";
    EXPECT_EQ(a->ok, st.ok) << a->value;
    EXPECT_EQ(json::parse(a->value, nullptr, false), st.value) << a->value;
  }
  send_step(*s, {{"cmd", "app_quit"}});
  ASSERT_EQ(app_->wait_exit(20s), std::optional<int>(0));

  // A new process finds both secrets where the first left them. The first one's helpers go
  // before it starts, so stopping them cannot touch the new one.
  app_.reset();
  s->script("/next", json_reply({{"id", 0}}));
  start();
  ASSERT_TRUE(wait_home(*s, 2)) << "the hosted page did not load again (last shot " << shots_ << ", "
                                << (app_->running() ? "running" : "ended") << ", loads "
                                << s->requests_for("/loaded") << ")";
  const step second[] = {
      {"the token survived", {{"cmd", "session_token_read"}}, true, token},
      {"take the verifier", {{"cmd", "oauth_pkce_take"}}, true, "v-1"},
      {"taken means gone", {{"cmd", "oauth_pkce_read"}}, true, nullptr},
      {"delete the token", {{"cmd", "session_token_write"}, {"args", json::object()}}, true, nullptr},
      {"deleted", {{"cmd", "session_token_read"}}, true, nullptr},
  };
  for (const auto& st : second) {
    SCOPED_TRACE(st.name);
    auto a = call(*s, st.call);
    ASSERT_TRUE(a) << "no answer";
    EXPECT_EQ(a->ok, st.ok) << a->value;
    EXPECT_EQ(json::parse(a->value, nullptr, false), st.value) << a->value;
  }
  EXPECT_FALSE(fs::exists(home_ / "Library")) << "stored under the default slots: no slot files";
}

// --- another origin -----------------------------------------------------------------

TEST_F(DrelkE2e, StagePageLoadsButEveryCommandIsRefused) {
  tls_server* s = serve_hosted_page("stage");
  ASSERT_TRUE(s);
  start({{"DRELK_DESKTOP_VARIANT", "stage"}});
  ASSERT_TRUE(wait_home(*s)) << "the stage page did not load (last shot " << shots_ << ")";

  // Well-formed calls of every command: the origin alone refuses them.
  const std::pair<const char*, json> calls[] = {
      {"bootstrap_config", json::object()},
      {"app_quit", json::object()},
      {"window_show", json::object()},
      {"window_hide", json::object()},
      {"window_minimize", json::object()},
      {"window_reload", json::object()},
      {"open_external_url", {{"url", "https://drelk.invalid/stage"}}},
      {"shell_home_url", json::object()},
      {"offline_retry", json::object()},
      {"set_window_drag_hover", {{"hover", true}}},
      {"session_token_read", json::object()},
      {"session_token_write", {{"token", "stage token"}}},
      {"oauth_pkce_read", json::object()},
      {"oauth_pkce_write", {{"verifier", "stage verifier"}}},
      {"oauth_pkce_take", json::object()},
  };
  for (const auto& [cmd, args] : calls) {
    SCOPED_TRACE(cmd);
    auto a = call(*s, {{"cmd", cmd}, {"args", args}});
    ASSERT_TRUE(a) << "no answer";
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(json::parse(a->value, nullptr, false), json(std::string("Command ") + cmd + " not allowed by ACL"))
        << a->value;
  }
  // Every key of the command authority, the shell's and the facilities' included.
  const auto context = drelk::inner();
  for (const auto& [key, entries] : context.value().authority.allowed) {
    SCOPED_TRACE(key);
    auto a = call(*s, {{"cmd", key}, {"args", json::object()}});
    ASSERT_TRUE(a) << "no answer";
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(json::parse(a->value, nullptr, false), json("Command " + key + " not allowed by ACL"))
        << a->value;
  }
  EXPECT_TRUE(app_->running());
  EXPECT_EQ(e2e::map_state(e2e::find_main_window()), "IsViewable");
  EXPECT_EQ(opened(), "");
  auto img = shot();
  ASSERT_TRUE(img);
  EXPECT_TRUE(shows_home(*img)) << "the page did not stay (shot " << shots_ << ")";
}

// --- return links ---------------------------------------------------------------------

// A running first instance whose page reports the return events it hears, and later launches
// of the real binary that find it through the socket directory they share.
class ReturnLinksE2e : public DrelkE2e {
 protected:
  void SetUp() override {
    DrelkE2e::SetUp();
    // Short enough for a socket path, shared by every launch of the test.
    char dir[] = "/tmp/drelk-si.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    socket_dir_ = dir;
  }
  void TearDown() override {
    DrelkE2e::TearDown();
    std::error_code ec;
    fs::remove_all(socket_dir_, ec);
  }

  fs::path socket_dir() const { return socket_dir_; }
  fs::path socket_file() const { return socket_dir() / "com_drelk_desktop_si.sock"; }

  // The first instance on the return page, listening to the four events.
  tls_server* start_first() {
    tls_server* s = serve("prod");
    if (!s) return nullptr;
    auto page = test_support::reply(200, e2e::return_page);
    page.content_type = "text/html; charset=utf-8";
    s->script("/", page);
    s->script("/api/health", test_support::reply(200, "ok"));
    s->script("/loaded", test_support::reply(204));
    s->script("/listening", test_support::reply(204));
    s->script("/event", test_support::reply(204));
    start({{"DRELK_TEST_SOCKET_DIR", socket_dir().string()}});
    if (!wait_until([&] { return s->requests_for("/listening") >= 1; }, 40s)) {
      ADD_FAILURE() << "the return page never listened (last shot " << shots_ << ")";
      return nullptr;
    }
    return s;
  }

  // The events the page reported, as (name, payload JSON text).
  static std::vector<std::pair<std::string, std::string>> events(tls_server& s) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& t : s.targets()) {
      if (t.rfind("/event?", 0) != 0) continue;
      auto q = query_of(t);
      out.emplace_back(q["name"], q["payload"]);
    }
    return out;
  }

  // A later launch of the real binary with the arguments, sharing the first's socket directory.
  std::unique_ptr<e2e::drelk_child> launch(const std::vector<std::string>& args, const std::string& name = "second",
                                           std::optional<fs::path> dir = std::nullopt) {
    fs::path home = home_ / name;
    fs::create_directories(home);
    std::map<std::string, std::string> env{{"DRELK_TEST_SOCKET_DIR", (dir ? *dir : socket_dir()).string()}};
    return std::make_unique<e2e::drelk_child>(home, env, args);
  }

  // Hides the window, so that showing it again can be seen.
  unsigned long hide_window() {
    unsigned long w = e2e::find_main_window();
    if (w == 0) {
      ADD_FAILURE() << "no window";
      return 0;
    }
    close_and_see_hidden(w);
    return w;
  }

  static std::string log_of(const fs::path& home) {
    std::ifstream in(home / "drelk.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path socket_dir_;
};

TEST_F(ReturnLinksE2e, ASecondLaunchsLinkReachesTheFirstsPageAndTheSecondEndsWithoutAWindow) {
  tls_server* s = start_first();
  ASSERT_TRUE(s);
  unsigned long w = hide_window();
  ASSERT_NE(w, 0u);

  const std::string link = "drelk-desktop://auth/callback?code=c&state=s";
  auto second = launch({link});
  EXPECT_EQ(second->wait_exit(20s), std::optional<int>(0));
  EXPECT_TRUE(wait_until([&] { return !events(*s).empty(); }, 10s)) << "no return event reached the page";
  EXPECT_EQ(events(*s), (std::vector<std::pair<std::string, std::string>>{{"desktop://auth-callback", json(link).dump()}}));
  EXPECT_TRUE(wait_until([&] { return e2e::map_state(w) == "IsViewable"; }, 10s)) << "map state " << e2e::map_state(w);
  // The second launch built no shell: nothing on its output, nothing in its data directories.
  EXPECT_EQ(log_of(home_ / "second"), "");
  EXPECT_FALSE(fs::exists(home_ / "second" / "data"));
  EXPECT_FALSE(fs::exists(home_ / "second" / "config"));
  EXPECT_TRUE(app_->running());
}

TEST_F(ReturnLinksE2e, ASecondLaunchWithoutALinkShowsTheFirstsWindowAndEmitsNothing) {
  tls_server* s = start_first();
  ASSERT_TRUE(s);
  unsigned long w = hide_window();
  ASSERT_NE(w, 0u);
  auto began = clock_type::now();
  auto second = launch({"--some-option"});
  EXPECT_EQ(second->wait_exit(20s), std::optional<int>(0));
  std::fprintf(stderr, "a second launch without a link ended after %.2f s\n",
               std::chrono::duration<double>(clock_type::now() - began).count());
  EXPECT_TRUE(wait_until([&] { return e2e::map_state(w) == "IsViewable"; }, 10s)) << "map state " << e2e::map_state(w);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(events(*s).empty());
}

TEST_F(ReturnLinksE2e, AStaleSocketFileLetsANewProcessStartAsTheFirstInstance) {
  // What a crashed instance leaves: the socket file without its listener.
  fs::create_directories(socket_dir());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_file().c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(fd);
  tls_server* s = start_first();
  ASSERT_TRUE(s) << "the new process did not start as the first instance";
  // And it listens there now: a later launch reaches it.
  auto second = launch({"drelk-desktop://apps/connected"});
  EXPECT_EQ(second->wait_exit(20s), std::optional<int>(0));
  EXPECT_TRUE(wait_until([&] { return events(*s).size() == 1; }, 10s));
}

TEST_F(ReturnLinksE2e, XdgOpenOfALinkReachesTheRunningInstancesPage) {
  tls_server* s = start_first();
  ASSERT_TRUE(s);
  // The desktop entry, installed for this home and made the scheme's handler.
  fs::path apps = home_ / "data" / "applications";
  fs::create_directories(apps);
  fs::copy_file(DESKTOP_ENTRY_PATH, apps / "drelk.desktop", fs::copy_options::overwrite_existing);
  std::string env = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u BROWSER HOME='" + home_.string() +
                    "' XDG_DATA_HOME='" + (home_ / "data").string() + "' XDG_CONFIG_HOME='" +
                    (home_ / "config").string() + "' XDG_DATA_DIRS=/usr/share DRELK_TEST_SOCKET_DIR='" +
                    socket_dir().string() + "' ";
  int st = -1;
  std::string out = e2e::capture(env + "xdg-mime default drelk.desktop x-scheme-handler/drelk-desktop 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  out = e2e::capture(env + "xdg-mime query default x-scheme-handler/drelk-desktop 2>&1", &st);
  ASSERT_EQ(out, "drelk.desktop\n");
  out = e2e::capture(env + "/usr/bin/xdg-open drelk-desktop://billing/done 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_TRUE(wait_until([&] { return !events(*s).empty(); }, 20s)) << "the link never reached the page: " << out;
  EXPECT_EQ(events(*s), (std::vector<std::pair<std::string, std::string>>{
                            {"desktop://billing-done", json("drelk-desktop://billing/done").dump()}}));
}

TEST_F(ReturnLinksE2e, ASilentPeerDoesNotDelayARealSecondLaunch) {
  tls_server* s = start_first();
  ASSERT_TRUE(s);
  int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_file().c_str());
  ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  auto second = launch({"drelk-desktop://billing/canceled"});
  EXPECT_EQ(second->wait_exit(20s), std::optional<int>(0));
  EXPECT_TRUE(wait_until([&] { return events(*s).size() == 1; }, 10s)) << "held up behind the silent peer";
  close(silent);
}

TEST_F(ReturnLinksE2e, AListenerOfAnotherUserHearsNothingAndTheLaunchEndsWithZero) {
  // A directory another user may write, and that user's listener at the socket path.
  fs::path dir = socket_dir();
  fs::permissions(dir, fs::perms::all);
  fs::path report = dir / "report";
  std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " SI_PEER_PATH " listen '" +
                    (dir / "com_drelk_desktop_si.sock").string() + "' '" + report.string() + "'";
  pid_t listener = fork();
  if (listener == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto read_report = [&] {
    std::ifstream in(report);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(wait_until([&] { return read_report() == "listening\n"; }, 10s)) << read_report();

  auto second = launch({"drelk-desktop://auth/callback?code=c"}, "second", dir);
  EXPECT_EQ(second->wait_exit(20s), std::optional<int>(0));
  // It connected and closed without a byte.
  EXPECT_TRUE(wait_until([&] { return read_report() == "listening\n0\n"; }, 10s)) << read_report();
  kill(listener, SIGTERM);
  waitpid(listener, nullptr, 0);
  EXPECT_EQ(log_of(home_ / "second"), "");
}

// The hosted page on the production origin reaches every group: an answer, or "Command …
// not found" where nothing serves the group yet; never a refusal, never a crash.
TEST_F(DrelkE2e, HostedPageReachesOneCommandOfEachGroup) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  start();
  ASSERT_TRUE(wait_home(*s)) << "the hosted page did not load (last shot " << shots_ << ")";
  struct row {
    const char* key;
    json args;
    const char* value;  // the answer's JSON text when it is known here
  };
  const row rows[] = {
      {"bootstrap_config", json::object(), nullptr},
      {"plugin:app|version", json::object(), "\"0.378.0\""},
      {"plugin:app|supports_multiple_windows", json::object(), "false"},
      {"plugin:path|join", {{"paths", {"a", "b/../c"}}}, "\"a/c\""},
      {"plugin:window|title", json::object(), "\"drelk\""},
      {"plugin:window|is_visible", json::object(), "true"},
      {"plugin:window|inner_size", json::object(), nullptr},
      {"plugin:window|available_monitors", json::object(), nullptr},
      {"plugin:webview|get_all_webviews", json::object(), "[{\"label\":\"main\",\"windowLabel\":\"main\"}]"},
      {"plugin:webview|internal_toggle_devtools", json::object(), "null"},
      {"plugin:event|emit", {{"event", "e2e://ping"}}, "null"},
      {"plugin:menu|new", json::object(), nullptr},
      {"plugin:tray|new", json::object(), nullptr},
      {"plugin:image|new", json::object(), nullptr},
      {"plugin:resources|close", json::object(), nullptr},
      {"plugin:autostart|is_enabled", json::object(), nullptr},
      {"plugin:deep-link|get_current", json::object(), nullptr},
      {"plugin:window-state|filename", json::object(), nullptr},
      {"plugin:updater|check", json::object(), nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    auto a = call(*s, {{"cmd", r.key}, {"args", r.args}});
    ASSERT_TRUE(a) << "no answer";
    EXPECT_NE(json::parse(a->value, nullptr, false), json(std::string("Command ") + r.key + " not allowed by ACL"));
    if (r.value) {
      EXPECT_TRUE(a->ok) << a->value;
      EXPECT_EQ(a->value, r.value);
    }
    ASSERT_TRUE(app_->running()) << "the program ended";
  }
}

// --- the overlay title bar, under a window manager ------------------------------------
//
// openbox moves and resizes windows on request, as a desktop does; xdotool is the mouse.
// The window is where openbox put it; every place below is relative to its top-left corner.

// Window geometry as the X server reports it.
struct geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<geometry> geometry_of(unsigned long w) {
  std::istringstream out(e2e::capture("xdotool getwindowgeometry --shell " + std::to_string(w) + " 2>/dev/null"));
  geometry g;
  int seen = 0;
  for (std::string line; std::getline(out, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") g.x = v, ++seen;
    if (k == "Y") g.y = v, ++seen;
    if (k == "WIDTH") g.width = v, ++seen;
    if (k == "HEIGHT") g.height = v, ++seen;
  }
  if (seen != 4) return std::nullopt;
  return g;
}

bool xdotool(const std::string& args) {
  int st = -1;
  e2e::capture("xdotool " + args + " 2>&1", &st);
  return st == 0;
}

// The standard buttons: 16 x 16, 20 apart, the first at (14, 22).
constexpr int button_x0 = 14, button_y0 = 22, button_size = 16, button_step = 20;
int button_centre_x(int i) { return button_x0 + i * button_step + button_size / 2; }
constexpr int button_centre_y = button_y0 + button_size / 2;

class TitleBarE2e : public DrelkE2e {
 protected:
  void SetUp() override {
    DrelkE2e::SetUp();
    if (IsSkipped()) return;
    test_support::child_env env;
    test_support::child_streams streams;
    streams.stdout_append = (home_ / "openbox.log").string();
    streams.stderr_to_stdout = true;
    std::string error;
    wm_ = test_support::spawn_child({"/usr/bin/openbox", "--sm-disable"}, env, streams, &error);
    ASSERT_GT(wm_, 0) << "cannot start openbox: " << error;
    ASSERT_TRUE(wait_until([] {
      return e2e::capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
    }, 15s)) << "openbox did not come up";
  }

  void TearDown() override {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
      // The next tests expect no window manager: wait until the root says so.
      wait_until([] {
        return e2e::capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos;
      }, 5s);
    }
    DrelkE2e::TearDown();
  }

  // Starts drelk on the hosted page and gives its window, mapped, focused and painted.
  unsigned long start_on_home(tls_server& s) {
    start();
    if (!wait_until([&] { return s.requests_for("/loaded") >= 1; }, 30s)) {
      ADD_FAILURE() << "the hosted page did not load";
      return 0;
    }
    unsigned long w = 0;
    wait_until([&] { return (w = e2e::find_main_window()) != 0 && e2e::map_state(w) == "IsViewable"; }, 10s);
    if (!w) {
      ADD_FAILURE() << "no window";
      return 0;
    }
    // The monitors act on the main (focused) window only.
    EXPECT_TRUE(xdotool("windowactivate --sync " + std::to_string(w)));
    EXPECT_TRUE(wait_until([&] { return e2e::capture("xdotool getactivewindow 2>/dev/null") == std::to_string(w) + "\n"; }, 5s));
    auto g = geometry_of(w);
    EXPECT_TRUE(g && wait_screen([&](const image& img) { return img.at(g->x + 600, g->y + 400) == home_colour; }, 15s).first)
        << "the page is not painted (last shot " << shots_ << ")";
    // Let the window manager's focus settle before the first press.
    std::this_thread::sleep_for(300ms);
    return w;
  }

  // Presses the left button at (x, y) of the window, moves by (dx, dy) in steps, releases.
  void drag(unsigned long w, int x, int y, int dx, int dy) {
    auto g = geometry_of(w);
    ASSERT_TRUE(g);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(g->x + x) + " " + std::to_string(g->y + y)));
    ASSERT_TRUE(xdotool("mousedown 1"));
    std::this_thread::sleep_for(100ms);
    constexpr int steps = 10;
    for (int i = 0; i < steps; ++i) {
      ASSERT_TRUE(xdotool("mousemove_relative -- " + std::to_string(dx / steps) + " " + std::to_string(dy / steps)));
      std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    std::this_thread::sleep_for(300ms);
  }

  void click_at(unsigned long w, int x, int y) {
    auto g = geometry_of(w);
    ASSERT_TRUE(g);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(g->x + x) + " " + std::to_string(g->y + y) + " click 1"));
  }

  // Presses the page reported, with their place in the page.
  std::vector<std::map<std::string, std::string>> presses(tls_server& s) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& t : s.targets())
      if (t.rfind("/mousedown?", 0) == 0) out.push_back(query_of(t));
    return out;
  }

  bool moved_by_about(const geometry& before, unsigned long w, int dx, int dy) {
    return wait_until([&] {
      auto g = geometry_of(w);
      return g && std::abs(g->x - before.x - dx) <= dx / 3 + 2 && std::abs(g->y - before.y - dy) <= dy / 3 + 2;
    }, 5s);
  }

  pid_t wm_ = -1;
};

TEST_F(TitleBarE2e, TheTopBandMovesTheWindowThePageBelowItGetsItsDragAndTheCornerResizes) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_on_home(*s);
  ASSERT_NE(w, 0u);

  auto before = geometry_of(w);
  ASSERT_TRUE(before);
  ASSERT_NO_FATAL_FAILURE(drag(w, 600, 20, 100, 50));
  EXPECT_TRUE(moved_by_about(*before, w, 100, 50)) << "the window did not follow a drag at y 20";

  auto moved = geometry_of(w);
  ASSERT_TRUE(moved);
  std::size_t pressed = presses(*s).size();
  ASSERT_NO_FATAL_FAILURE(drag(w, 600, 60, 100, 50));
  std::this_thread::sleep_for(500ms);
  auto after = geometry_of(w);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, moved->x);
  EXPECT_EQ(after->y, moved->y);
  ASSERT_TRUE(wait_until([&] { return presses(*s).size() > pressed; }, 5s)) << "the page saw no press at y 60";
  EXPECT_EQ(presses(*s).back()["y"], "60");
  EXPECT_EQ(presses(*s).back()["x"], "600");

  // The bottom-right corner resizes the window.
  auto sized = geometry_of(w);
  ASSERT_TRUE(sized);
  ASSERT_NO_FATAL_FAILURE(drag(w, sized->width - 2, sized->height - 2, -100, -50));
  EXPECT_TRUE(wait_until([&] {
    auto g = geometry_of(w);
    return g && g->width <= sized->width - 60 && g->height <= sized->height - 30;
  }, 5s)) << "the corner did not resize the window";
  auto resized = geometry_of(w);
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->x, sized->x) << "a resize from the corner moved the window";
  EXPECT_EQ(resized->y, sized->y);
  // The page fills the new size, and the buttons stay at their place.
  EXPECT_TRUE(wait_screen([&](const image& img) {
    return img.at(resized->x + resized->width - 10, resized->y + resized->height - 10) == home_colour &&
           img.at(resized->x + resized->width + 10, resized->y + resized->height + 10) != home_colour &&
           img.at(resized->x + button_centre_x(0), resized->y + button_centre_y) != home_colour;
  }, 5s).first) << "the resized window does not show the page and its buttons (last shot " << shots_ << ")";
}

TEST_F(TitleBarE2e, WithDragHoverOnAPressInThePageMovesTheWindowAndThePageSeesNoPress) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_on_home(*s);
  ASSERT_NE(w, 0u);

  auto on = call(*s, {{"cmd", "set_window_drag_hover"}, {"args", {{"hover", true}}}});
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->ok) << on->value;
  EXPECT_EQ(on->value, "null");
  std::size_t pressed = presses(*s).size();
  auto before = geometry_of(w);
  ASSERT_TRUE(before);
  ASSERT_NO_FATAL_FAILURE(drag(w, 500, 400, 100, 50));
  EXPECT_TRUE(moved_by_about(*before, w, 100, 50)) << "a press in the drag region did not move the window";
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(presses(*s).size(), pressed) << "the page saw the press that moved the window";

  // Off again: the page has its presses back and the window stays.
  auto off = call(*s, {{"cmd", "set_window_drag_hover"}, {"args", {{"hover", false}}}});
  ASSERT_TRUE(off && off->ok);
  auto moved = geometry_of(w);
  ASSERT_TRUE(moved);
  ASSERT_NO_FATAL_FAILURE(drag(w, 500, 400, 100, 50));
  EXPECT_TRUE(wait_until([&] { return presses(*s).size() > pressed; }, 5s)) << "the page's press was taken";
  auto after = geometry_of(w);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, moved->x);
  EXPECT_EQ(after->y, moved->y);
}

TEST_F(TitleBarE2e, TheThreeButtonsAreDrawnOverThePageAndAnswerTheirClicks) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_on_home(*s);
  ASSERT_NE(w, 0u);
  auto g = geometry_of(w);
  ASSERT_TRUE(g);

  // Pointer away from the buttons: each is drawn at its place, with its glyph, and the page
  // shows around them.
  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(g->x + 600) + " " + std::to_string(g->y + 400)));
  std::this_thread::sleep_for(300ms);
  auto plain = shot();
  ASSERT_TRUE(plain);
  auto luma = [](rgb c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("button " + std::to_string(i));
    int left = g->x + button_x0 + i * button_step, top = g->y + button_y0;
    int covered = 0, dark = 0;
    for (int y = top; y < top + button_size; ++y)
      for (int x = left; x < left + button_size; ++x) {
        covered += plain->at(x, y) != home_colour;
        dark += luma(plain->at(x, y)) < 110;
      }
    EXPECT_GE(covered, button_size * button_size * 6 / 10) << "no button over the page (shot " << shots_ << ")";
    EXPECT_GE(dark, 3) << "no glyph on the button (shot " << shots_ << ")";
    // Clear of the theme's soft shadow.
    EXPECT_EQ(plain->at(left + button_size / 2, top - 4), home_colour) << "above the button";
    EXPECT_EQ(plain->at(left + button_size / 2, top + button_size + 4), home_colour) << "below the button";
    if (i == 0) {
      EXPECT_EQ(plain->at(left - 4, top + button_size / 2), home_colour) << "left of the buttons";
    }
    if (i == 2) {
      EXPECT_EQ(plain->at(left + button_size + 4, top + button_size / 2), home_colour) << "right of the buttons";
    }
  }

  // Hovered, a button changes its look; the others keep theirs.
  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(g->x + button_centre_x(1)) + " " +
                      std::to_string(g->y + button_centre_y)));
  auto changed = [&](const image& a, const image& b, int i) {
    int n = 0, left = g->x + button_x0 + i * button_step, top = g->y + button_y0;
    for (int y = top; y < top + button_size; ++y)
      for (int x = left; x < left + button_size; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
  };
  auto [hover_seen, hovered] = wait_screen([&](const image& img) { return changed(*plain, img, 1) > 10; }, 5s);
  EXPECT_TRUE(hover_seen) << "the hovered button looks the same (shot " << shots_ << ")";
  if (hovered) {
    EXPECT_EQ(changed(*plain, *hovered, 0), 0) << "the close button changed too";
  }

  // Zoom maximises and restores.
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(2), button_centre_y));
  EXPECT_TRUE(wait_until([&] { auto z = geometry_of(w); return z && z->width > g->width && z->height > g->height; }, 5s))
      << "zoom did not maximise";
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(2), button_centre_y));
  EXPECT_TRUE(wait_until([&] { auto z = geometry_of(w); return z && z->width == g->width && z->height == g->height; }, 5s))
      << "zoom did not restore";

  // Minimise iconifies; the page brings it back.
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(1), button_centre_y));
  EXPECT_TRUE(wait_until([&] {
    return e2e::capture("xprop -id " + std::to_string(w) + " WM_STATE 2>/dev/null").find("Iconic") != std::string::npos;
  }, 5s)) << "minimise did not iconify";
  auto shown = call(*s, {{"cmd", "window_show"}});
  ASSERT_TRUE(shown && shown->ok);
  ASSERT_TRUE(wait_until([&] { return e2e::map_state(w) == "IsViewable"; }, 5s));
  ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(w)));
  std::this_thread::sleep_for(300ms);

  // Close hides the window; the process and its page live on.
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(0), button_centre_y));
  EXPECT_TRUE(wait_until([&] { return e2e::map_state(w) == "IsUnMapped"; }, 5s)) << "close did not hide";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(app_->running());
  auto still = call(*s, {{"cmd", "bootstrap_config"}});
  ASSERT_TRUE(still) << "the hidden page did not answer";
  EXPECT_TRUE(still->ok);
}

// --- window state, under a window manager ---------------------------------------------
//
// The window's size, place and state are saved in the XDG config directory and brought back
// by the next start. openbox places windows as a desktop does; xdotool asks it to move and
// size the window. Every start polls with a generous limit: the machine may be loaded.

class WindowStateE2e : public TitleBarE2e {
 protected:
  fs::path state_file() const { return home_ / "config" / "com.drelk.desktop" / ".window-state.json"; }

  // The saved entry of "main"; nothing while the file is missing or not JSON.
  std::optional<json> saved_main() const {
    std::ifstream in(state_file());
    if (!in) return std::nullopt;
    auto doc = json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("main")) return std::nullopt;
    return doc["main"];
  }

  bool saved_as(const geometry& want) const {
    auto m = saved_main();
    return m && (*m)["x"] == want.x && (*m)["y"] == want.y && (*m)["width"] == want.width &&
           (*m)["height"] == want.height;
  }

  // The program's toplevel whatever its size (GDK's 10 x 10 client leader has the name too),
  // once mapped; 0 when none came within the limit. The first geometry seen mapped goes to
  // *first: a window placed after it was mapped would show a jump there.
  unsigned long mapped_window(std::optional<geometry>* first = nullptr) {
    unsigned long found = 0;
    wait_until([&] {
      std::istringstream ids(e2e::capture("xdotool search --name '^drelk$' 2>/dev/null"));
      for (unsigned long id; ids >> id;) {
        if (e2e::map_state(id) != "IsViewable") continue;
        auto g = geometry_of(id);
        if (!g || g->width <= 50) continue;
        if (first) *first = g;
        found = id;
        return true;
      }
      return false;
    }, 30s);
    return found;
  }

  // Starts drelk (the `loads`th load of the hosted page) and gives its mapped window.
  unsigned long start_shown(tls_server& s, int loads, std::optional<geometry>* first = nullptr) {
    start();
    unsigned long w = mapped_window(first);
    if (!w) {
      ADD_FAILURE() << "no window came up";
      return 0;
    }
    if (!wait_until([&] { return s.requests_for("/loaded") >= loads; }, 30s)) {
      ADD_FAILURE() << "the hosted page did not load";
      return 0;
    }
    return w;
  }

  bool placed_at(unsigned long w, const geometry& want, clock_type::duration limit = 10s) {
    return wait_until([&] {
      auto g = geometry_of(w);
      return g && g->x == want.x && g->y == want.y && g->width == want.width && g->height == want.height;
    }, limit);
  }

  // Moves and sizes the window through the window manager and waits until it is there.
  void place(unsigned long w, const geometry& want) {
    ASSERT_TRUE(xdotool("windowsize " + std::to_string(w) + " " + std::to_string(want.width) + " " +
                        std::to_string(want.height)));
    ASSERT_TRUE(xdotool("windowmove " + std::to_string(w) + " " + std::to_string(want.x) + " " +
                        std::to_string(want.y)));
    ASSERT_TRUE(placed_at(w, want)) << "the window manager did not place the window";
  }

  // Quits through the page's app_quit: the orderly exit, which saves the state last.
  void quit(tls_server& s) {
    send_step(s, {{"cmd", "app_quit"}});
    ASSERT_EQ(app_->wait_exit(30s), std::optional<int>(0));
    app_.reset();
    // The next start's page must not take the quit for its own.
    s.script("/next", json_reply({{"id", 0}}));
  }

  std::string wm_state(unsigned long w) {
    return e2e::capture("xprop -id " + std::to_string(w) + " _NET_WM_STATE 2>/dev/null");
  }

  static bool maximised(const std::string& state) {
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  }
};

TEST_F(WindowStateE2e, SizeAndPlaceAreSavedAndTheNextStartOpensThereWithoutAJump) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_shown(*s, 1);
  ASSERT_NE(w, 0u);
  const geometry want{210, 130, 900, 600};
  ASSERT_NO_FATAL_FAILURE(place(w, want));
  // Saved as it moves, before any exit.
  EXPECT_TRUE(wait_until([&] { return saved_as(want); }, 15s)) << "saved: " << saved_main().value_or(json()).dump();
  ASSERT_NO_FATAL_FAILURE(quit(*s));
  auto m = saved_main();
  ASSERT_TRUE(m) << "no state saved at exit";
  EXPECT_TRUE(saved_as(want)) << m->dump();
  EXPECT_EQ((*m)["maximized"], false);
  EXPECT_EQ((*m)["fullscreen"], false);
  EXPECT_EQ((*m)["visible"], true);

  // Twice: a position read and set again lands in the same place, start after start.
  for (int loads = 2; loads <= 3; ++loads) {
    SCOPED_TRACE("start " + std::to_string(loads));
    std::optional<geometry> first;
    w = start_shown(*s, loads, &first);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, want.x);
    EXPECT_EQ(first->y, want.y);
    EXPECT_EQ(first->width, want.width);
    EXPECT_EQ(first->height, want.height);
    EXPECT_TRUE(placed_at(w, want, 2s));
    ASSERT_NO_FATAL_FAILURE(quit(*s));
    EXPECT_TRUE(saved_as(want)) << saved_main().value_or(json()).dump();
  }
}

TEST_F(WindowStateE2e, AMaximisedWindowComesBackMaximisedAndRestoresToItsNormalSize) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_shown(*s, 1);
  ASSERT_NE(w, 0u);
  // Where the window manager put it, maximised before it ever moved: that place is kept.
  std::optional<geometry> placed;
  ASSERT_TRUE(wait_until([&] { return (placed = geometry_of(w)) && placed->width == 1280; }, 10s));
  const geometry normal = *placed;
  // The title bar's zoom button, as the user would.
  ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(w)));
  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(2), button_centre_y));
  ASSERT_TRUE(wait_until([&] { return maximised(wm_state(w)); }, 10s)) << "zoom did not maximise";
  EXPECT_TRUE(wait_until([&] {
    auto m = saved_main();
    return m && (*m)["maximized"] == true;
  }, 15s)) << "the maximised state was not saved";
  ASSERT_NO_FATAL_FAILURE(quit(*s));
  auto m = saved_main();
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["maximized"], true);
  EXPECT_TRUE(saved_as(normal)) << "the normal size and place were not kept: " << m->dump();

  w = start_shown(*s, 2);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(wait_until([&] { return maximised(wm_state(w)); }, 10s)) << wm_state(w);
  EXPECT_TRUE(wait_until([&] {
    auto g = geometry_of(w);
    return g && g->width == 1600 && g->height == 1000;
  }, 10s)) << "the window does not fill the screen";
  // Zoom again: back to the size and place it had before it was maximised.
  ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(w)));
  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(click_at(w, button_centre_x(2), button_centre_y));
  EXPECT_TRUE(placed_at(w, normal)) << "not restored to its normal size and place";
  EXPECT_TRUE(wait_until([&] {
    auto m = saved_main();
    return m && (*m)["maximized"] == false;
  }, 15s));
}

TEST_F(WindowStateE2e, AWindowHiddenAtQuitComesBackShownWhereItWas) {
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  unsigned long w = start_shown(*s, 1);
  ASSERT_NE(w, 0u);
  const geometry want{300, 200, 1000, 700};
  ASSERT_NO_FATAL_FAILURE(place(w, want));
  ASSERT_NO_FATAL_FAILURE(close_and_see_hidden(w));
  ASSERT_NO_FATAL_FAILURE(quit(*s));
  auto m = saved_main();
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["visible"], false);
  EXPECT_TRUE(saved_as(want)) << "a hidden window's place was lost: " << m->dump();

  w = start_shown(*s, 2);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(placed_at(w, want)) << "not shown where it was";
}

TEST_F(WindowStateE2e, APlaceOffEveryMonitorIsBroughtOnScreenAndACorruptFileIsIgnored) {
  struct row {
    const char* name;
    std::string file;
    geometry want;  // where the window comes up
  };
  const row rows[] = {
      // Centred on the 1600 x 1000 screen.
      {"off screen",
       R"({"main": {"x": 5000, "y": 4000, "width": 900, "height": 600, "maximized": false,
                    "visible": true, "decorated": true, "fullscreen": false}})",
       {350, 200, 900, 600}},
      {"far to the left and above",
       R"({"main": {"x": -3000, "y": -2500, "width": 800, "height": 500, "maximized": false,
                    "visible": true, "decorated": true, "fullscreen": false}})",
       {400, 250, 800, 500}},
      // Ignored: the window comes up as configured (1280 x 840, placed by the window manager).
      {"not JSON", "{\"main\": {\"x\": 10,", {-1, -1, 1280, 840}},
      {"a size of the wrong type",
       R"({"main": {"x": 10, "y": 10, "width": "900", "height": 600, "maximized": false,
                    "visible": true, "decorated": true, "fullscreen": false}})",
       {-1, -1, 1280, 840}},
  };
  tls_server* s = serve_hosted_page("prod");
  ASSERT_TRUE(s);
  int loads = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << r.file;
    unsigned long w = start_shown(*s, ++loads);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(wait_until([&] {
      auto g = geometry_of(w);
      return g && g->width == r.want.width && g->height == r.want.height &&
             (r.want.x < 0 || (g->x == r.want.x && g->y == r.want.y)) && g->x >= 0 && g->y >= 0 &&
             g->x + g->width <= 1600 && g->y + g->height <= 1000;
    }, 10s)) << "came up at " << [&] {
      auto g = geometry_of(w);
      return g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
                     std::to_string(g->height)
               : std::string("?");
    }();
    ASSERT_NO_FATAL_FAILURE(quit(*s));
    // What exit wrote is whole and describes the window.
    auto m = saved_main();
    ASSERT_TRUE(m) << "no valid state file after the exit";
    EXPECT_EQ((*m)["width"], r.want.width);
    EXPECT_EQ((*m)["height"], r.want.height);
  }
}

}  // namespace
