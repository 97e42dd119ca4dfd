// The GTK backend end to end: the probe application on a real X display (Xvfb, started by
// tests/e2e/xvfb_run.sh around this binary), driven through its stdin and real X input,
// observed through its output, screenshots and window properties.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/shell/gtk/probe_page.h"
#include "tests/support/child_process.h"
#ifdef WEBVIEW_TRUSTS_TEST_CERT
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"
#endif

namespace {

// Named here, before the probe process class hides the page's namespace.
const char* subframe_document() { return probe::subframe_page; }

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto patience = 30s;

// Runs a shell command and gives its standard output (empty on failure).
std::string capture(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The probe as a child process with JSON lines on stdout and commands on stdin.
class probe {
 public:
  explicit probe(const fs::path& home) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    test_support::child_env env;
    env.set("HOME", home.string())
        .set("XDG_DATA_HOME", (home / "data").string())
        .set("XDG_CACHE_HOME", (home / "cache").string())
        .set("XDG_CONFIG_HOME", (home / "config").string())
        // WebKit's helper processes outlive the probe by a moment; keep them out of the home.
        .set("MESA_SHADER_CACHE_DISABLE", "true");
    test_support::child_streams streams;
    streams.stdin_fd = to_child[0];
    streams.stdout_fd = from_child[1];
    pid_ = test_support::spawn_child({PROBE_PATH}, env, streams);
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~probe() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      int st;
      for (int i = 0; i < 50 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(100000);
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }

  // The first line (already read or still to come) that matches; nothing on timeout.
  std::optional<json> wait_for(const std::function<bool(const json&)>& match,
                               std::chrono::milliseconds limit = patience) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t checked = 0;
    for (;;) {
      for (; checked < lines_.size(); ++checked)
        if (match(lines_[checked])) return lines_[checked];
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(left)) return std::nullopt;
    }
  }

  std::optional<json> report(const std::string& name, const std::string& page = "1") {
    return wait_for([&](const json& l) {
      return l.value("ev", "") == "report" && l.value("name", "") == name && l.value("page", "") == page;
    });
  }

  std::optional<json> event(const std::string& ev, const std::string& key = "",
                            const json& value = nullptr) {
    return wait_for([&](const json& l) {
      return l.value("ev", "") == ev && (key.empty() || (l.contains(key) && l[key] == value));
    });
  }

  // Every line so far that matches.
  std::vector<json> all(const std::function<bool(const json&)>& match) const {
    std::vector<json> r;
    for (auto& l : lines_)
      if (match(l)) r.push_back(l);
    return r;
  }

  // A fresh report of the toplevel windows.
  json windows() {
    std::size_t before = lines_.size();
    send("windows");
    auto w = wait_for([&, n = std::size_t(0)](const json& l) mutable {
      return n++ >= before && l.value("ev", "") == "windows";
    });
    return w ? *w : json();
  }

  // Waits for the exit status.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = patience) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      read_some(50ms);
    }
    return std::nullopt;
  }

 private:
  bool read_some(std::chrono::milliseconds limit) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buf[8192];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      usleep(static_cast<useconds_t>(std::min<long>(limit.count(), 50) * 1000));
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      json j = json::parse(line, nullptr, false);
      if (!j.is_discarded()) lines_.push_back(std::move(j));
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  std::string pending_;
  std::vector<json> lines_;
};

class GtkShell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under tests/e2e/xvfb_run.sh";
    home_ = fs::temp_directory_path() / ("gtk_shell_e2e." + std::to_string(getpid()) + "." +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    p_.emplace(home_);
    ASSERT_TRUE(p_->started());
    ASSERT_TRUE(p_->report("loaded")) << "the start page did not load and call the bridge";
  }
  void TearDown() override {
    p_.reset();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // Clicks at a screen point with real X input (the window sits at the origin: no WM).
  void click(int x, int y) {
    int st = -1;
    capture("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1", &st);
    ASSERT_EQ(st, 0) << "xdotool failed";
  }

  void close_request() {
    json w = p_->windows();
    ASSERT_TRUE(w.contains("xid"));
    int st = -1;
    capture(std::string(CLOSE_REQUEST_PATH) + " " + std::to_string(w["xid"].get<unsigned long>()), &st);
    ASSERT_EQ(st, 0);
  }

  fs::path home_;
  std::optional<probe> p_;
};

TEST_F(GtkShell, PageCallsGetTheirAnswersThroughTheBridge) {
  struct row {
    const char* report;
    json expected;  // {ok, value} as the page's promise settled
  };
  const row rows[] = {
      {"echo", {{"ok", true}, {"value", {{"a", 1}, {"s", "x"}, {"n", {1, 2}}}}}},
      // A rejection reaches the page as the very string the handler gave.
      {"reject", {{"ok", false}, {"value", "probe failure"}}},
      {"bytes", {{"ok", true}, {"value", {{"kind", "bytes"}, {"data", {0, 1, 2, 254, 255}}}}}},
      {"buffer", {{"ok", true}, {"value", {{"kind", "bytes"}, {"data", {7, 8, 9}}}}}},
      {"array_is_json", {{"ok", true}, {"value", {{"kind", "json"}, {"data", {0, 1, 2}}}}}},
      {"unknown", {{"ok", false}, {"value", "Command no_such_command not found"}}},
      {"secure_context", true},
      // The asset origin ignores the query and refuses what it does not hold.
      {"asset_query", {{"ok", true}, {"value", true}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.report);
    auto got = p_->report(r.report);
    ASSERT_TRUE(got) << "no report";
    EXPECT_EQ((*got)["value"], r.expected);
  }
  auto missing = p_->report("asset_missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)["value"]["ok"], false) << (*missing)["value"];

  // The handler sees the calling page's URL, and bytes as bytes.
  auto calls = p_->all([](const json& l) { return l.value("ev", "") == "invoke"; });
  ASSERT_FALSE(calls.empty());
  for (auto& c : calls) EXPECT_EQ(c["url"], "app://localhost/probe.html") << c;
  auto byte_calls = p_->all([](const json& l) { return l.value("ev", "") == "invoke" && l["bytes"] == true; });
  EXPECT_EQ(byte_calls.size(), 2u);
}

TEST_F(GtkShell, PageListenersGetNativeEventsUntilTheyUnlisten) {
  ASSERT_TRUE(p_->report("listening"));
  // The page's own emit reached the native listener.
  auto from_page = p_->event("native_event", "event", "from-page");
  ASSERT_TRUE(from_page);
  EXPECT_EQ((*from_page)["payload"], (json{{"x", 1}}));

  p_->send(R"(emit probe-event {"n":42,"s":"\u2028 </script>"})");
  auto ev = p_->report("event");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["value"]["event"], "probe-event");
  EXPECT_EQ((*ev)["value"]["payload"], (json{{"n", 42}, {"s", "\u2028 </script>"}}));
  EXPECT_TRUE((*ev)["value"]["id"].is_number_unsigned());

  p_->send("eval window.probeUnlisten()");
  ASSERT_TRUE(p_->report("unlistened"));
  p_->send(R"(emit probe-event {"n":43})");
  p_->send("emit probe-marker {}");
  auto marker = p_->report("marker");
  ASSERT_TRUE(marker);
  EXPECT_EQ((*marker)["value"]["seen"], 1) << "an event reached the page after unlisten";
}

// What a foreign subframe reported: it reached the handler, but none of its calls got through.
void expect_refused_everywhere(const json& report, const std::string& origin) {
  SCOPED_TRACE(report.dump());
  const json& t = report["value"]["tries"];
  EXPECT_EQ(report["value"]["origin"], origin);
  EXPECT_EQ(t["own_api"], "undefined");
  EXPECT_EQ(t["handler"], "object");
  ASSERT_EQ(t["direct"].size(), 3u);
  // The raw answer, as the bridge script reads it: a refusal is its JSON text after a space.
  for (auto& answer : t["direct"]) EXPECT_EQ(answer, " \"Command secret not allowed by ACL\"");
  EXPECT_EQ(t["parent_api"], "threw");
  EXPECT_EQ(t["parent_key"], "threw");
  EXPECT_EQ(t["parent_document"], "threw");
}

TEST_F(GtkShell, ForeignSubframesCannotGetACallThrough) {
  // A data: frame and a sandboxed srcdoc frame: both of an opaque origin.
  std::vector<json> frames;
  ASSERT_TRUE(p_->wait_for([&](const json& l) {
    if (l.value("ev", "") == "report" && l.value("name", "") == "subframe") frames.push_back(l);
    return frames.size() == 2;
  }));
  for (auto& f : frames) expect_refused_everywhere(f, "null");

#ifdef WEBVIEW_TRUSTS_TEST_CERT
  // A frame of another origin proper: a loopback HTTPS server.
  test_support::tls_server server(test_support::test_cert("server.pem"),
                                  test_support::test_cert("server.key"));
  ASSERT_EQ(server.error(), "");
  test_support::scripted_response frame = test_support::reply(200, subframe_document());
  frame.content_type = "text/html; charset=utf-8";
  server.script("/frame.html", frame);
  p_->send("eval window.probeFrame('" + server.base_url() + "/frame.html')");
  auto cross = p_->wait_for([&](const json& l) {
    return l.value("ev", "") == "report" && l.value("name", "") == "subframe" &&
           l["value"].value("origin", "") == server.base_url();
  });
  ASSERT_TRUE(cross) << "the cross-origin frame did not report";
  expect_refused_everywhere(*cross, server.base_url());
#endif

  // Everything the frames sent is in by the time a later top-frame call is answered.
  p_->send("eval window.__SHELL__.invoke('report', {name: 'barrier', page: '1'})");
  ASSERT_TRUE(p_->report("barrier"));
  EXPECT_TRUE(p_->all([](const json& l) { return l.value("cmd", "") == "secret"; }).empty());
}

TEST_F(GtkShell, PageScriptsCannotTakeOrReplaceTheKey) {
  struct row {
    const char* report;
    json expected;
  };
  const row rows[] = {
      // The native side's key is in: a later one is ignored.
      {"key_later", {{"took", false}, {"answer", {{"ok", true}, {"value", {{"y", 1}}}}}}},
      {"api_locked",
       {{"writable", false}, {"configurable", false}, {"same", true},
        {"answer", {{"ok", true}, {"value", 1}}}}},
      // Replaced postMessage, JSON, Function.prototype.call/apply/bind, then, push, concat
      // and a toJSON on Object.prototype: the call is answered by the native side and no
      // hook saw anything like the key.
      {"intercept", {{"answer", {{"ok", true}, {"value", {{"z", 1}}}}}, {"leaked", json::array()}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.report);
    auto got = p_->report(r.report);
    ASSERT_TRUE(got) << "no report";
    EXPECT_EQ((*got)["value"], r.expected);
  }

  // A page that sets a key before the native side's arrives only locks itself out; the next
  // document has its own key and works.
  ASSERT_TRUE(p_->report("listening"));
  p_->send("navigate app://localhost/probe.html?page=key_first");
  auto next = p_->report("loaded", "key_result");
  ASSERT_TRUE(next) << "the page after key_first did not load and call the bridge";
  std::string href = (*next)["value"];
  auto param = [&](const std::string& name) {
    auto at = href.find("&" + name + "=");
    if (at == std::string::npos) return std::string();
    at += name.size() + 2;
    std::string v = href.substr(at, href.find('&', at) - at);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '%' && i + 2 < v.size()) {
        out += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += v[i];
      }
    }
    return out;
  };
  json answer = json::parse(param("answer"), nullptr, false);
  if (param("took") == "true")
    EXPECT_EQ(answer, (json{{"ok", false}, {"value", "Command echo not allowed by ACL"}})) << href;
  else
    EXPECT_EQ(answer, (json{{"ok", true}, {"value", {{"x", 1}}}})) << href;
  auto echoes = p_->all([](const json& l) {
    return l.value("ev", "") == "invoke" && l.value("cmd", "") == "echo" &&
           l.value("url", "").find("key_first") != std::string::npos;
  });
  EXPECT_EQ(echoes.size(), param("took") == "true" ? 0u : 1u) << json(echoes).dump();
}

TEST_F(GtkShell, PageBackFromTheCacheGetsAFreshKey) {
  const std::string base = "app://localhost/probe.html";
  ASSERT_TRUE(p_->report("listening"));
  // The page's own scripts replace built-ins the key script could reach when it comes back.
  p_->send("eval window.probePollute()");
  p_->send("navigate " + base + "?page=2");
  ASSERT_TRUE(p_->report("loaded", "2"));
  p_->send("eval history.back()");
  // Restored from the back/forward cache, the page calls the bridge again with the key of
  // its new commit; a fresh load of it reports loaded instead.
  auto back = p_->wait_for([](const json& l) {
    return l.value("ev", "") == "report" && l.value("name", "") == "restored";
  }, 10s);
  if (!back) {
    auto loads = p_->all([](const json& l) {
      return l.value("ev", "") == "report" && l.value("name", "") == "loaded" && l.value("page", "") == "1";
    });
    if (loads.size() == 2) GTEST_SKIP() << "the page was not kept in the back/forward cache";
    FAIL() << "the page came back neither restored nor reloaded";
  }
  EXPECT_EQ((*back)["value"], base);
  p_->send("eval window.__SHELL__.invoke('report', {name: 'after_restore', page: '1', value: window.probeLeaked()})");
  auto after = p_->report("after_restore");
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["value"], json::array()) << "page hooks saw the key";
}

#ifdef WEBVIEW_TRUSTS_TEST_CERT
TEST_F(GtkShell, CallsDuringALoadCarryTheCallingDocumentsUrl) {
  // The webview names a load's target as soon as it is asked for; until the load commits,
  // the calls still come from the old document and are judged by its URL. Judged by the
  // target's (here: another origin's), they would be refused.
  test_support::tls_server server(test_support::test_cert("server.pem"),
                                  test_support::test_cert("server.key"));
  ASSERT_EQ(server.error(), "");
  server.script("/slow.html", test_support::never_answer());
  ASSERT_TRUE(p_->report("listening"));
  auto is_call = [](const json& l) {
    return l.value("ev", "") == "invoke" && l.contains("args") && l["args"].is_object() &&
           l["args"].contains("during");
  };
  p_->send("eval let n = 0; setInterval(() => window.__SHELL__.invoke('echo', {during: n++}), 20)");
  ASSERT_TRUE(p_->wait_for(is_call));
  p_->send("navigate " + server.base_url() + "/slow.html");
  for (int i = 0; i < 500 && server.requests_for("/slow.html") == 0; ++i) usleep(10000);
  ASSERT_GT(server.requests_for("/slow.html"), 0) << "the load never reached the server";
  std::size_t before = p_->all(is_call).size();
  ASSERT_TRUE(p_->wait_for([&, seen = std::size_t(0)](const json& l) mutable {
    return is_call(l) && ++seen > before;
  }, 10s)) << "no call made during the load reached the handler";
  for (auto& c : p_->all(is_call)) EXPECT_EQ(c["url"], "app://localhost/probe.html") << c;
}
#endif

TEST_F(GtkShell, NavigationHookDecidesClicksNewWindowsAndProgrammaticLoads) {
  auto asked = [&](const std::string& url) {
    return p_->all([&](const json& l) { return l.value("ev", "") == "nav" && l.value("url", "") == url; });
  };
  const std::string base = "app://localhost/probe.html";
  // The page's own checks are done once it listens: until then a busy page may not have
  // taken its first click.
  ASSERT_TRUE(p_->report("listening"));

  click(200, 130);  // a plain link
  ASSERT_TRUE(p_->report("loaded", "2"));
  EXPECT_EQ(asked(base + "?page=2").size(), 1u);

  click(200, 230);  // target=_blank: asked once, then loaded in the same window
  ASSERT_TRUE(p_->report("loaded", "3"));
  EXPECT_EQ(asked(base + "?page=3").size(), 1u);
  json w = p_->windows();
  EXPECT_EQ(w["count"], 1);
  EXPECT_EQ(w["url"], base + "?page=3");

  click(200, 330);  // target=_blank the hook refuses: nothing opens, the page stays
  ASSERT_TRUE(p_->event("nav", "url", "https://blocked.invalid/denied"));
  w = p_->windows();
  EXPECT_EQ(w["count"], 1);
  EXPECT_EQ(w["url"], base + "?page=3");
  EXPECT_EQ(asked("https://blocked.invalid/denied")[0]["allowed"], false);

  // A local file asked for in a new window loads nowhere, whatever the hook would say.
  p_->send("navigate " + base);
  // Clicked once it listens again, as at the start: a page that has only just loaded may not
  // take its first click yet.
  ASSERT_TRUE(p_->wait_for([&, n = 0](const json& l) mutable {
    return l.value("ev", "") == "report" && l.value("name", "") == "listening" && l.value("page", "") == "1" && ++n == 2;
  })) << "the first page did not load again";
  click(200, 430);
  ASSERT_TRUE(p_->report("opened_file"));
  w = p_->windows();
  EXPECT_EQ(w["count"], 1);
  EXPECT_EQ(w["url"], base);
  EXPECT_TRUE(asked("file:///etc/hostname").empty());

  p_->send("navigate " + base + "?page=4");
  ASSERT_TRUE(p_->report("loaded", "4"));
  EXPECT_EQ(asked(base + "?page=4").size(), 1u);
  p_->send("navigate https://blocked.invalid/by-code");
  ASSERT_TRUE(p_->event("nav", "url", "https://blocked.invalid/by-code"));
  EXPECT_EQ(p_->windows()["url"], base + "?page=4");
}

TEST_F(GtkShell, NewWindowsLoadHereOnlyWhenTheTopDocumentAskedForThem) {
  auto asked = [&](const std::string& url) {
    return p_->all([&](const json& l) { return l.value("ev", "") == "nav" && l.value("url", "") == url; });
  };
  auto loaded = [&](const std::string& page) {
    return p_->all([&](const json& l) {
      return l.value("ev", "") == "report" && l.value("name", "") == "loaded" && l.value("page", "") == page;
    });
  };
  const std::string base = "app://localhost/probe.html";
  ASSERT_TRUE(p_->report("listening"));

  // A frame sandboxed without allow-top-navigation asks for new windows, by a link and by
  // window.open: the hook hears of both, and neither replaces the top document.
  click(1000, 125);
  ASSERT_TRUE(p_->event("nav", "url", base + "?page=from_frame_link"));
  click(1000, 175);
  ASSERT_TRUE(p_->event("nav", "url", base + "?page=from_frame_open"));

  // The top document's own window.open loads here. Had either of the frame's requests loaded,
  // its page would have reported before this one.
  click(200, 530);
  ASSERT_TRUE(p_->report("loaded", "opened"));
  EXPECT_EQ(asked(base + "?page=opened").size(), 1u);
  EXPECT_TRUE(loaded("from_frame_link").empty());
  EXPECT_TRUE(loaded("from_frame_open").empty());
  json w = p_->windows();
  EXPECT_EQ(w["count"], 1);
  EXPECT_EQ(w["url"], base + "?page=opened");
}

TEST_F(GtkShell, ADocumentMadeByAJavascriptUrlHasItsCallsAnswered) {
  ASSERT_TRUE(p_->report("listening"));
  p_->send("eval window.probeJsDocument()");
  // The document has no load commit of its own, so no key came with one; its call is
  // answered all the same, judged by the URL it shares with the document it replaced.
  auto got = p_->report("js_document");
  ASSERT_TRUE(got) << "the javascript: document's call was never answered";
  EXPECT_EQ((*got)["value"], "app://localhost/probe.html");
  // The old document's key went with it; later top-frame calls still get through.
  p_->send("eval window.__SHELL__.invoke('report', {name: 'after_js_document', page: '1'})");
  EXPECT_TRUE(p_->report("after_js_document"));
}

TEST_F(GtkShell, CloseRequestReachesTheHookAndPreventedClosesNothing) {
  p_->send("prevent_close 1");
  ASSERT_TRUE(p_->event("ok", "verb", "prevent_close"));
  close_request();
  ASSERT_TRUE(p_->event("window", "kind", "close_requested"));
  json w = p_->windows();
  EXPECT_EQ(w["count"], 1);
  EXPECT_EQ(w["main_visible"], true);
  p_->send("eval window.__SHELL__.invoke('report', {name: 'still_here', page: '1'})");
  EXPECT_TRUE(p_->report("still_here"));
  EXPECT_TRUE(p_->all([](const json& l) { return l.value("kind", "") == "destroyed"; }).empty());

  p_->send("prevent_close 0");
  close_request();
  ASSERT_TRUE(p_->event("window", "kind", "destroyed"));
  EXPECT_EQ(p_->all([](const json& l) { return l.value("kind", "") == "close_requested"; }).size(), 2u);
  EXPECT_EQ(p_->windows()["count"], 0);
  p_->send("exit 3");
  EXPECT_EQ(p_->wait_exit(), 3);
}

TEST_F(GtkShell, WindowHasNoTitleBarTheConfiguredSizeTitleAndIcon) {
  // The page's colour reaches the window's top-left pixel: nothing is drawn above the page.
  int st = -1;
  std::string shot = (home_ / "shot.png").string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    capture(std::string(SCREENSHOT_PATH) + " " + shot, &st);
    ASSERT_EQ(st, 0) << "screenshot failed";
    if (capture(std::string(PNG_PIXEL_PATH) + " " + shot + " 0 0") == "16 160 48 255\n") break;
    usleep(100000);
  }
  std::string px = capture(std::string(PNG_PIXEL_PATH) + " " + shot +
                           " 0 0 1279 0 0 839 1279 839 1280 0 0 840 1280 840", &st);
  ASSERT_EQ(st, 0);
  const std::string page = "16 160 48 255\n", backdrop = "0 0 0 255\n";
  EXPECT_EQ(px, page + page + page + page + backdrop + backdrop + backdrop)
      << "the page should fill exactly the 1280 x 840 window at the origin";

  json w = p_->windows();
  std::string xid = std::to_string(w["xid"].get<unsigned long>());
  EXPECT_EQ(capture("xdotool getwindowname " + xid), "drelk probe\n");
  // The window icon is the context's 32 x 32 image.
  std::string icon = capture("xprop -id " + xid + " _NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (32 x 32):"), std::string::npos) << icon.substr(0, 200);
}

}  // namespace
