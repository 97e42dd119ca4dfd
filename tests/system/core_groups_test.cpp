// The shell's core groups as the offline page calls them: app, path, the window queries and
// webview, on the headless shell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/shell/headless/headless.h"
#include "src/context.h"
#include "tests/support/env_guard.h"

namespace {

using webshell::json;
using webshell::headless::answer;
using webshell::headless::harness;

// Runs the product's context on the headless backend and calls the shell's built-in command groups
// as the offline page, whose URL is held here. run hands the script to the backend, builds the app
// and expects run to return 0. call fixes the window to main and the origin to this URL. Most
// tests are tables of command, arguments and expected JSON answer, plus a few refusals whose texts
// are checked in full.
const char* const offline = "app://localhost/offline.html";

// Runs a headless application of the product's context; the script calls from the offline page.
void run(std::function<void(harness&)> script) {
  auto be = std::make_shared<webshell::headless::backend>();
  be->script = std::move(script);
  webshell::builder b(be);
  auto app = b.build(drelk::inner().value());
  ASSERT_TRUE(app.ok()) << app.error();
  // The script stored on the backend drives this run; the event callback ignores run events, and 0
  // is the expected exit code.
  EXPECT_EQ(app.value().run([](webshell::app_handle&, webshell::run_event) {}), 0);
}

answer call(harness& h, const std::string& key, json args = json::object()) {
  return h.invoke("main", key, std::move(args), offline);
}

// The app group answers with the context's name, version and identifier. bundle_type is null and
// supports_multiple_windows is false. register_listener answers with an unsigned number, and the
// same event and handler remove the listener.
TEST(CoreGroups, App) {
  run([](harness& h) {
    struct row {
      const char* command;
      json want;
    };
    const row rows[] = {
        {"name", "drelk"},
        {"version", "0.378.0"},
        {"identifier", "com.drelk.desktop"},
        {"shell_version", std::string(webshell::shell_version)},
        {"bundle_type", nullptr},
        {"supports_multiple_windows", false},
    };
    for (const auto& r : rows) {
      auto a = call(h, std::string("plugin:app|") + r.command);
      EXPECT_TRUE(a.ok) << r.command << ": " << a.error();
      EXPECT_EQ(a.value, r.want) << r.command;
    }
    auto id = call(h, "plugin:app|register_listener", {{"event", "back"}, {"handler", 7u}});
    ASSERT_TRUE(id.ok) << id.error();
    EXPECT_TRUE(id.value.is_number_unsigned());
    EXPECT_TRUE(call(h, "plugin:app|remove_listener", {{"event", "back"}, {"handler", 7u}}).ok);
    EXPECT_EQ(call(h, "plugin:app|register_listener", {{"handler", 7u}}).error(),
              "invalid args `event` for command `register_listener`: command register_listener "
              "missing required key event");
  });
}

// Path commands work on text alone. normalize folds ., .. and repeated slashes but keeps a
// trailing slash and leading .. on relative paths, and drops .. at the root. An empty path or an
// empty join gives ".". resolve starts over at each absolute element. basename with ext strips
// that suffix.
TEST(CoreGroups, PathTextOperations) {
  struct row {
    const char* command;
    json args;
    json want;
  };
  const row rows[] = {
      {"normalize", {{"path", "/a/./b/../c//d/"}}, "/a/c/d/"},
      {"normalize", {{"path", ""}}, "."},
      {"normalize", {{"path", "../../x"}}, "../../x"},
      {"normalize", {{"path", "/../x"}}, "/x"},
      {"join", {{"paths", {"a", "", "b/", "../c"}}}, "a/c"},
      {"join", {{"paths", json::array()}}, "."},
      {"resolve", {{"paths", {"/tmp", "a", "/etc", "b/.."}}}, "/etc"},
      {"resolve", {{"paths", {"/tmp/x/", "y/"}}}, "/tmp/x/y"},
      {"dirname", {{"path", "/a/b/c/"}}, "/a/b"},
      {"dirname", {{"path", "file"}}, "."},
      {"dirname", {{"path", "/file"}}, "/"},
      {"basename", {{"path", "/a/b.tar.gz"}}, "b.tar.gz"},
      {"basename", {{"path", "/a/b.tar.gz"}, {"ext", ".gz"}}, "b.tar"},
      {"basename", {{"path", "/a/dir/"}}, "dir"},
      {"extname", {{"path", "/a/b.tar.gz"}}, ".gz"},
      {"extname", {{"path", "/a/.bashrc"}}, ""},
      {"extname", {{"path", "a."}}, "."},
      {"is_absolute", {{"path", "/x"}}, true},
      {"is_absolute", {{"path", "x/y"}}, false},
  };
  run([&](harness& h) {
    for (const auto& r : rows) {
      auto a = call(h, std::string("plugin:path|") + r.command, r.args);
      EXPECT_TRUE(a.ok) << r.command << " " << r.args.dump() << ": " << a.error();
      EXPECT_EQ(a.value, r.want) << r.command << " " << r.args.dump();
    }
    EXPECT_EQ(call(h, "plugin:path|join", {{"paths", "a"}}).error(),
              "invalid args `paths` for command `join`: invalid type: string \"a\", expected a "
              "sequence of strings");
    // call defaults args to an empty object, so path is simply absent here.
    EXPECT_EQ(call(h, "plugin:path|normalize").error(),
              "invalid args `path` for command `normalize`: command normalize missing required key path");
  });
}

// The environment is set through env_guard. An absolute XDG_CONFIG_HOME is used, a relative
// XDG_DATA_HOME is ignored in favour of HOME/.local/share, an unset XDG_CACHE_HOME falls back to
// HOME/.cache, and temp comes from TMPDIR.
TEST(CoreGroups, PathDirectoriesFollowTheXdgBaseDirectories) {
  test_support::env_guard env;
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", "/cfg");
  env.set("XDG_DATA_HOME", "relative/ignored");
  env.unset("XDG_CACHE_HOME");
  env.set("TMPDIR", "/scratch");
  struct row {
    json args;
    const char* want;  // nullptr: refused
  };
  // App directories append the identifier, and appLog adds logs under appData. A path argument is
  // normalized under the directory, and one that is absolute or climbs out of it is refused, as is
  // the desktop directory.
  const row rows[] = {
      {{{"directory", "home"}}, "/home/u"},
      {{{"directory", "config"}}, "/cfg"},
      {{{"directory", "appConfig"}}, "/cfg/com.drelk.desktop"},
      {{{"directory", "data"}}, "/home/u/.local/share"},
      {{{"directory", "appData"}}, "/home/u/.local/share/com.drelk.desktop"},
      {{{"directory", "appCache"}}, "/home/u/.cache/com.drelk.desktop"},
      {{{"directory", "appLog"}}, "/home/u/.local/share/com.drelk.desktop/logs"},
      {{{"directory", "temp"}}, "/scratch"},
      {{{"directory", "appConfig"}, {"path", "state/./w.json"}}, "/cfg/com.drelk.desktop/state/w.json"},
      {{{"directory", "appConfig"}, {"path", "../other"}}, nullptr},
      {{{"directory", "appConfig"}, {"path", "/etc/passwd"}}, nullptr},
      {{{"directory", "appConfig"}, {"path", "a/../../x"}}, nullptr},
      {{{"directory", "desktop"}}, nullptr},
  };
  run([&](harness& h) {
    for (const auto& r : rows) {
      auto a = call(h, "plugin:path|resolve_directory", r.args);
      if (r.want) {
        EXPECT_TRUE(a.ok) << r.args.dump() << ": " << a.error();
        EXPECT_EQ(a.value, r.want) << r.args.dump();
      } else {
        EXPECT_FALSE(a.ok) << r.args.dump() << " gave " << a.value.dump();
      }
    }
  });
}

// The headless window is 1280 by 840, visible, focused, at scale 1.0 with a light theme.
// current_monitor is 1920 by 1080, so the point at x 5000 lies on no monitor and gives null, while
// x 10 is on the headless monitor.
TEST(CoreGroups, WindowQueriesAndWebviews) {
  run([](harness& h) {
    auto* w = h.window("main");
    ASSERT_NE(w, nullptr);
    struct row {
      const char* command;
      json want;
    };
    const row rows[] = {
        {"title", "drelk"},
        {"inner_size", {{"width", 1280}, {"height", 840}}},
        {"is_visible", true},
        {"is_focused", true},
        {"is_minimized", false},
        {"is_maximized", false},
        {"is_resizable", true},
        {"is_closable", true},
        {"is_decorated", true},
        {"is_fullscreen", false},
        {"scale_factor", 1.0},
        {"theme", "light"},
        {"get_all_windows", {"main"}},
        {"activity_name", nullptr},
    };
    for (const auto& r : rows) {
      auto a = call(h, std::string("plugin:window|") + r.command);
      EXPECT_TRUE(a.ok) << r.command << ": " << a.error();
      EXPECT_EQ(a.value, r.want) << r.command;
    }
    auto monitor = call(h, "plugin:window|current_monitor");
    ASSERT_TRUE(monitor.ok) << monitor.error();
    EXPECT_EQ(monitor.value["size"], (json{{"width", 1920}, {"height", 1080}}));
    EXPECT_EQ(call(h, "plugin:window|monitor_from_point", {{"x", 5000}, {"y", 5}}).value, nullptr);
    EXPECT_EQ(call(h, "plugin:window|monitor_from_point", {{"x", 10}, {"y", 5}}).value["name"], "headless");
    // A label naming no window is refused rather than answered for main.
    EXPECT_EQ(call(h, "plugin:window|title", {{"label", "nowhere"}}).error(), "window not found");

    // The toggle sets the window's maximized flag, which is_maximized then reports.
    EXPECT_TRUE(call(h, "plugin:window|internal_toggle_maximize").ok);
    EXPECT_TRUE(w->maximized);
    EXPECT_EQ(call(h, "plugin:window|is_maximized").value, true);

    EXPECT_EQ(call(h, "plugin:webview|get_all_webviews").value,
              (json::array({{{"label", "main"}, {"windowLabel", "main"}}})));
    EXPECT_EQ(call(h, "plugin:webview|webview_size").value, (json{{"width", 1280}, {"height", 840}}));
    EXPECT_EQ(call(h, "plugin:webview|webview_position").value, (json{{"x", 0}, {"y", 0}}));
    EXPECT_TRUE(call(h, "plugin:webview|internal_toggle_devtools").ok);

    // With fail_next["facts"] set, inner_size returns that text as its error.
    w->fail_next["facts"] = "display gone";
    EXPECT_EQ(call(h, "plugin:window|inner_size").error(), "display gone");
  });
}

// The groups whose objects the page would build itself are not served.
TEST(CoreGroups, PageBuiltObjectsAreNotFound) {
  // The offline page passes the access check for these names, so each reaches the table lookup and
  // gets the not-found text.
  run([](harness& h) {
    for (const char* key : {"plugin:menu|new", "plugin:tray|new", "plugin:image|new", "plugin:resources|close"})
      EXPECT_EQ(call(h, key).error(), std::string("Command ") + key + " not found");
  });
}

}  // namespace
