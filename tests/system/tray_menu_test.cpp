// The application menu, the tray icon and its menu, the launcher badge and the setup steps
// that build them, through the headless shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "src/app_menu.h"
#include "src/shell/variant.h"
#include "src/dock_badge.h"
#include "src/tray.h"
#include "tests/system/harness.h"

using namespace system_test;
using webshell::json;
using webshell::menu_item;

namespace {

// The hosted page, the one the bridge lets call these commands.
std::string prod_page() { return drelk::web_origin_for("prod") + "/"; }

// One item as the tests compare it: kind, id, label, shortcut (as written).
struct row {
  // id and shortcut are only filled in for custom items, so rows of other kinds compare on kind
  // and label alone.
  std::string kind, id, label, shortcut;
  bool operator==(const row&) const = default;
};

// Lets gtest print rows in failure messages instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const row& r) {
  return os << "{" << r.kind << " " << r.id << " \"" << r.label << "\" " << r.shortcut << "}";
}

// Standard items become "standard:" plus their role's label, for example "standard:Quit", so
// different roles are told apart.
std::string kind_of(const menu_item& i) {
  switch (i.type) {
    case menu_item::kind::custom: return "custom";
    case menu_item::kind::separator: return "separator";
    case menu_item::kind::submenu: return "submenu";
    case menu_item::kind::standard: break;
  }
  return "standard:" + std::string(webshell::standard_label(i.role));
}

// Every item is also checked to be enabled as it is converted. The label is kept for every kind.
std::vector<row> rows_of(const std::vector<menu_item>& items) {
  std::vector<row> out;
  for (const auto& i : items) {
    bool own_id = i.type == menu_item::kind::custom;
    out.push_back({kind_of(i), own_id ? i.id : "", i.label,
                   i.type == menu_item::kind::custom && i.shortcut ? i.shortcut->text : ""});
    EXPECT_TRUE(i.enabled) << i.label;
  }
  return out;
}

// A missing tray or a tray without a menu gives an empty list. That compares unequal to any real
// menu instead of crashing.
std::vector<row> tray_rows(webshell::headless::backend& be) {
  auto it = be.trays.find("main");
  if (it == be.trays.end() || !it->second->menu) return {};
  return rows_of(it->second->menu->items);
}

row item(const std::string& id, const std::string& label, const std::string& shortcut = "") {
  return {"custom", id, label, shortcut};
}
row sep() { return {"separator", "", "", ""}; }
row std_item(const char* name, const std::string& label = "") {
  return {std::string("standard:") + name, "", label, ""};
}
// The two fixed rows that end every tray menu.
const row OPEN = item("open", "Open app");
const row CLOSE = item("close", "Close app");

// The events the page received, as (name, payload) texts.
std::vector<std::string> events_of(const webshell::headless::window_record* w) {
  std::vector<std::string> out;
  for (const auto& e : w->events) out.push_back(e.event + " " + e.payload.dump());
  return out;
}

void listen_all(harness& h) {
  for (const char* e : {"desktop://shortcut", "desktop://menu-action", "desktop://navigate-thread"})
    ASSERT_TRUE(h.listen("main", e).ok) << e;
}

using strings = std::vector<std::string>;

}  // namespace

// The app menu built by setup must have four enabled submenus, compared item by item.
TEST(AppMenu, HasTheFourSubmenusInOrder) {
  auto be = run_app([](harness&) {});
  ASSERT_TRUE(be->app_menu);
  const auto& top = be->app_menu->items;
  ASSERT_EQ(top.size(), 4u);
  std::vector<std::string> titles;
  for (const auto& s : top) {
    EXPECT_EQ(s.type, menu_item::kind::submenu);
    EXPECT_TRUE(s.enabled);
    titles.push_back(s.label);
  }
  EXPECT_EQ(titles, (strings{"drelk", "File", "Edit", "Window"}));

  EXPECT_EQ(rows_of(top[0].items),
            (std::vector<row>{std_item("About", "drelk"), item("app-settings", "Settings\u2026", "CmdOrCtrl+,"),
                              sep(), std_item("Hide"), std_item("Hide Others"), std_item("Show All"),
                              sep(), std_item("Quit")}));
  // "Settings" is 8 bytes and U+2026 is 3 bytes in UTF-8, giving 11. Three ASCII dots would give
  // 11 as well, so the row comparison above is what pins the character.
  EXPECT_EQ(top[0].items[1].label.size(), 11u) << "the ellipsis is the one character U+2026";
  EXPECT_FALSE(top[0].items[0].about) << "the platform's own About panel";
  EXPECT_EQ(rows_of(top[1].items),
            (std::vector<row>{item("file-new", "New File", "CmdOrCtrl+N"),
                              item("file-new-folder", "New Folder", "CmdOrCtrl+Shift+N"),
                              item("file-new-message", "New Message", "CmdOrCtrl+Shift+M"),
                              item("file-new-tab", "New Tab", "CmdOrCtrl+T"), sep(),
                              item("file-close-tab", "Close Tab", "CmdOrCtrl+W"),
                              item("file-reload", "Reload", "CmdOrCtrl+R")}));
  EXPECT_EQ(rows_of(top[2].items),
            (std::vector<row>{std_item("Undo"), std_item("Redo"), sep(), std_item("Cut"),
                              std_item("Copy"), std_item("Paste"), std_item("Select All")}));
  EXPECT_EQ(rows_of(top[3].items), (std::vector<row>{std_item("Minimize")}));
}

// The window is hidden first, so the end of the test can show that shortcuts never bring it back.
// Events are cleared before each click and each key press, so each must add exactly one event.
// Menu ids map to different action names, for example file-new gives new-file.
TEST(AppMenu, ItemsAndTheirShortcutsSendOneShortcutEventEach) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    listen_all(h);
    ASSERT_TRUE(h.request_close("main") == false && !w->visible) << "the window is hidden";
    struct { const char* id; const char* keys; const char* action; } cases[] = {
        {"file-new", "Ctrl+N", "new-file"},
        {"file-new-folder", "Ctrl+Shift+N", "new-folder"},
        {"file-new-message", "Ctrl+Shift+M", "new-message"},
        {"file-new-tab", "Ctrl+T", "new-tab"},
        {"file-close-tab", "Ctrl+W", "close-center-tab"},
        {"file-reload", "Ctrl+R", "reload"},
        {"app-settings", "Ctrl+,", "settings"},
    };
    for (auto& c : cases) {
      std::string expected = std::string("desktop://shortcut {\"action\":\"") + c.action + "\"}";
      w->events.clear();
      ASSERT_TRUE(h.click_app_menu(c.id)) << c.id;
      EXPECT_EQ(events_of(w), strings{expected}) << c.id;
      w->events.clear();
      ASSERT_TRUE(h.press_shortcut(c.keys)) << c.keys;
      EXPECT_EQ(events_of(w), strings{expected}) << c.keys;
    }
    EXPECT_FALSE(w->visible) << "a shortcut never shows the window";
    EXPECT_EQ(w->show_calls, 0);
    EXPECT_EQ(w->focus_calls, 0);
  });
}

// These ids are near misses: other case, trailing space, extra or missing text, action names,
// standard item ids and "". None may send an event or end the program, so ids are matched exactly.
TEST(AppMenu, OtherIdsAreIgnored) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    listen_all(h);
    for (const char* id : {"File-New", "file-new ", "file-newx", "file-", "settings", "new-file",
                           "shell.standard.quit", "shell.standard.about", ""}) {
      h.menu_event(id);
      EXPECT_TRUE(w->events.empty()) << id;
      EXPECT_FALSE(h.exit_requested()) << id;
    }
  });
}

// Setup must create exactly one tray with a 44 by 44 template icon. It must set its menu exactly
// once, holding only Open and Close.
TEST(Tray, IsBuiltAsATemplateRingWithOnlyOpenAndClose) {
  auto be = run_app([](harness&) {});
  ASSERT_EQ(be->trays.size(), 1u);
  const auto& tray = *be->trays.at("main");
  EXPECT_EQ(tray.config.id, "main");
  EXPECT_TRUE(tray.config.icon_as_template);
  EXPECT_TRUE(tray.config.menu_on_left_click);
  EXPECT_TRUE(tray.config.tooltip.empty());
  EXPECT_TRUE(tray.config.title.empty());
  EXPECT_EQ(tray.config.icon.width, 44u);
  EXPECT_EQ(tray.config.icon.height, 44u);
  EXPECT_EQ(tray.set_menu_calls, 1);
  EXPECT_EQ(tray_rows(*be), (std::vector<row>{OPEN, CLOSE}));
}

// Each case runs a fresh app. An unread row gets a bullet and a space before the name. The array
// form [id, name, unread] matches the object form. Page order and duplicates are kept. A separator
// appears only when there is at least one row.
TEST(Tray, SyncTrayBuildsTheRowsAsTheyCome) {
  struct { const char* name; const char* entries; std::vector<row> menu; } cases[] = {
      {"no rows", "[]", {OPEN, CLOSE}},
      {"unread row", R"([{"teammateId":"t1","name":"Ann","unread":true}])",
       {item("thread:t1", "\u2022 Ann"), sep(), OPEN, CLOSE}},
      {"read row", R"([{"teammateId":"t1","name":"Ann","unread":false}])",
       {item("thread:t1", "Ann"), sep(), OPEN, CLOSE}},
      {"array form", R"([["t1","Ann",true]])", {item("thread:t1", "\u2022 Ann"), sep(), OPEN, CLOSE}},
      {"page order and duplicates",
       R"([{"teammateId":"b","name":"Bo","unread":false},{"teammateId":"a","name":"Al","unread":true},
           {"teammateId":"b","name":"Bo","unread":false}])",
       {item("thread:b", "Bo"), item("thread:a", "\u2022 Al"), item("thread:b", "Bo"), sep(), OPEN, CLOSE}},
      {"empty id and name", R"([{"teammateId":"","name":"","unread":false}])",
       {item("thread:", ""), sep(), OPEN, CLOSE}},
      {"ids differing in case or length",
       R"([["T1","x",false],["t1","x",false],["t1 ","x",false]])",
       {item("thread:T1", "x"), item("thread:t1", "x"), item("thread:t1 ", "x"), sep(), OPEN, CLOSE}},
      {"texts used byte for byte", R"([[" t&1 ","Tom & Jerry_ <b>",true]])",
       {item("thread: t&1 ", "\u2022 Tom & Jerry_ <b>"), sep(), OPEN, CLOSE}},
      {"a name that looks marked", R"([["t","\u2022 Ann",false]])", {item("thread:t", "\u2022 Ann"), sep(), OPEN, CLOSE}},
      {"extra members ignored", R"([{"teammateId":"t","name":"n","unread":false,"x":1}])",
       {item("thread:t", "n"), sep(), OPEN, CLOSE}},
  };
  for (auto& c : cases) {
    std::vector<row> got;
    auto be = run_app([&](harness& h) {
      auto a = h.invoke("main", "sync_tray", {{"entries", json::parse(c.entries)}}, prod_page());
      EXPECT_TRUE(a.ok) << c.name << ": " << a.value.dump();
      EXPECT_EQ(a.value, nullptr) << c.name;
    });
    EXPECT_EQ(tray_rows(*be), c.menu) << c.name;
  }
}

// Each refusal, whether a bad argument shape or a failed menu set, must leave the menu built from
// the first call unchanged. The menu is replaced only after a new one is set successfully.
TEST(Tray, RefusedRowsOrAFailedRebuildLeaveTheMenuAsItWas) {
  struct { const char* name; json payload; const char* fail; std::string error; } cases[] = {
      {"entries not an array", {{"entries", json::object()}}, nullptr,
       "invalid args `entries` for command `sync_tray`: invalid type: map, expected a sequence"},
      {"entries missing", json::object(), nullptr,
       "invalid args `entries` for command `sync_tray`: command sync_tray missing required key entries"},
      {"one malformed row", {{"entries", json::parse(R"([["t","n",false],["t2","n2"]])")}}, nullptr,
       "invalid args `entries` for command `sync_tray`: invalid length 2, expected struct TrayEntry with 3 elements"},
      {"the shell refuses the menu", {{"entries", json::parse(R"([["t","n",false]])")}},
       "tray menu refused", "tray menu refused"},
  };
  const std::vector<row> kept{item("thread:keep", "\u2022 Kept"), sep(), OPEN, CLOSE};
  run_app([&](harness& h) {
    auto& be = h.shell();
    ASSERT_TRUE(h.invoke("main", "sync_tray", {{"entries", json::parse(R"([["keep","Kept",true]])")}},
                         prod_page()).ok);
    for (auto& c : cases) {
      // fail_next only affects the next tray_set_menu, so the cases before it do not use it up.
      if (c.fail) be.fail_next["tray_set_menu"] = c.fail;
      auto a = h.invoke("main", "sync_tray", c.payload, prod_page());
      EXPECT_FALSE(a.ok) << c.name;
      EXPECT_EQ(a.error(), c.error) << c.name;
      EXPECT_EQ(tray_rows(be), kept) << c.name;
    }
  });
}

// Each case runs a fresh app with the window hidden. Only "open" and the exact "thread:" prefix
// show the window. "thread:thread:x" drops only the first prefix. "file-new" sends its shortcut
// event but does not show the window. None of the ids ends the program.
TEST(Tray, ClicksActOnTheirIdsAlone) {
  struct { const char* id; bool shows; strings events; } cases[] = {
      {"open", true, {"desktop://menu-action {\"action\":\"open\"}"}},
      {"thread:t1", true, {"desktop://navigate-thread {\"teammateId\":\"t1\"}"}},
      {"thread:", true, {"desktop://navigate-thread {\"teammateId\":\"\"}"}},
      {"thread:thread:x", true, {"desktop://navigate-thread {\"teammateId\":\"thread:x\"}"}},
      {"thread", false, {}},
      {"Thread:t1", false, {}},
      {"THREAD:t1", false, {}},
      {"Open", false, {}},
      {"open ", false, {}},
      {"opened", false, {}},
      {"Close", false, {}},
      {"close ", false, {}},
      {"closed", false, {}},
      {"file-new", false, {"desktop://shortcut {\"action\":\"new-file\"}"}},
  };
  for (auto& c : cases) {
    run_app([&](harness& h) {
      auto* w = h.window("main");
      listen_all(h);
      ASSERT_FALSE(h.request_close("main"));
      int shows = w->show_calls, focuses = w->focus_calls;
      h.menu_event(c.id);
      EXPECT_EQ(events_of(w), c.events) << c.id;
      EXPECT_EQ(w->visible, c.shows) << c.id;
      EXPECT_EQ(w->show_calls - shows, c.shows ? 1 : 0) << c.id;
      EXPECT_EQ(w->focus_calls - focuses, c.shows ? 1 : 0) << c.id;
      EXPECT_FALSE(h.exit_requested()) << c.id;
    });
  }
}

// Status 0 comes from the orderly exit, after which run() returns to run_app.
TEST(Tray, CloseAppEndsWithStatusZero) {
  run_app([](harness& h) {
    ASSERT_TRUE(h.click_tray_item("main", "close"));
    EXPECT_EQ(h.exit_requested(), 0);
  });
  // The loop ended through the orderly exit, so run() came back.
}

// window_visible on each recorded event shows the window was already visible when that event
// reached the page.
TEST(Tray, OpenAppAndRowsShowTheWindowBeforeThePageHears) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    listen_all(h);
    ASSERT_TRUE(h.invoke("main", "sync_tray", {{"entries", json::parse(R"([["t1","Ann",true]])")}},
                         prod_page()).ok);
    ASSERT_FALSE(h.request_close("main"));
    ASSERT_TRUE(h.click_tray_item("main", "thread:t1"));
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);
    ASSERT_FALSE(h.request_close("main"));
    ASSERT_TRUE(h.click_tray_item("main", "open"));
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(events_of(w), (strings{"desktop://navigate-thread {\"teammateId\":\"t1\"}",
                                     "desktop://menu-action {\"action\":\"open\"}"}));
    for (const auto& e : w->events) EXPECT_TRUE(e.window_visible) << e.event;
  });
}

// App-menu and tray ids go through the same menu event path, and each must give exactly one event,
// in the order sent.
TEST(Tray, MenuListenerComesFirstAndEachEventIsActedOnOnce) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    listen_all(h);
    for (const char* id : {"file-new", "open", "thread:a", "app-settings"}) h.menu_event(id);
    EXPECT_EQ(events_of(w), (strings{"desktop://shortcut {\"action\":\"new-file\"}",
                                     "desktop://menu-action {\"action\":\"open\"}",
                                     "desktop://navigate-thread {\"teammateId\":\"a\"}",
                                     "desktop://shortcut {\"action\":\"settings\"}"}));
  });
}

// The app is built without running setup, so no tray exists. Both rebuild calls still report
// success and create no tray.
TEST(Tray, WithoutTheTrayIconRebuildingSucceedsAndDoesNothing) {
  auto be = std::make_shared<webshell::headless::backend>();
  auto app = webshell::builder(be).build(drelk::inner().value());
  ASSERT_TRUE(app);
  auto h = app->handle();
  EXPECT_TRUE(drelk::rebuild_tray(h, {{"t", "n", true}}));
  EXPECT_TRUE(drelk::sync_tray(h, {}));
  EXPECT_TRUE(be->trays.empty());
}

// A count of 0 clears the badge, and clearing twice is fine. 4294967295, the largest 32-bit value,
// is accepted. 4294967296, a string, a boolean, a fraction, 3.0, -1 and null are refused before
// the badge is touched.
TEST(DockBadge, CountsAreShownAndZeroRemovesTheBadge) {
  run_app([](harness& h) {
    auto& be = h.shell();
    ASSERT_FALSE(h.request_close("main")) << "the badge works while the window is hidden";
    // Counts as the page writes them in its JSON text.
    struct { const char* count; std::optional<std::uint64_t> badge; } cases[] = {
        {"3", 3}, {"0", std::nullopt}, {"0", std::nullopt}, {"4294967295", 4294967295u}, {"1", 1},
    };
    for (auto& c : cases) {
      auto a = h.invoke("main", "set_dock_badge", json::parse(std::string("{\"count\":") + c.count + "}"),
                        prod_page());
      EXPECT_TRUE(a.ok) << c.count << ": " << a.value.dump();
      EXPECT_EQ(a.value, nullptr);
      EXPECT_EQ(be.badge, c.badge) << c.count;
      EXPECT_EQ(be.badge_entry, "drelk.desktop");
    }
    int calls = be.badge_calls;
    for (const char* bad : {"\"3\"", "true", "2.5", "3.0", "-1", "4294967296", "null"}) {
      auto a = h.invoke("main", "set_dock_badge", json::parse(std::string("{\"count\":") + bad + "}"),
                        prod_page());
      EXPECT_FALSE(a.ok) << bad;
      EXPECT_TRUE(a.error().starts_with("invalid args `count` for command `set_dock_badge`: ")) << a.error();
    }
    EXPECT_EQ(be.badge_calls, calls) << "refused calls never reach the badge";
    EXPECT_EQ(be.badge, 1u);

    // A failure injected into the shell reaches the page with its text unchanged.
    be.fail_next["set_badge_count"] = "no session bus";
    auto a = h.invoke("main", "set_dock_badge", json::parse(R"({"count": 5})"), prod_page());
    EXPECT_EQ(a.error(), "no session bus");
  });
}

// Without a main window, both 0 and 3 fail with the same error and the badge is never called.
TEST(DockBadge, WithoutTheWindowTheBadgeIsNotTouched) {
  auto be = std::make_shared<webshell::headless::backend>();
  auto app = webshell::builder(be).build(drelk::inner().value());
  ASSERT_TRUE(app);
  for (std::uint32_t n : {0u, 3u}) EXPECT_EQ(drelk::set_dock_badge(app->handle(), n).error(), "main window missing");
  EXPECT_EQ(be->badge_calls, 0);
}

// The shell's own command clears the badge for null, 0 or a missing value. Its badge is only
// checked for accepted payloads. An origin outside the ACL is refused.
TEST(DockBadge, TheShellsOwnBadgeCommandTakesAnOptionalValue) {
  run_app([](harness& h) {
    auto& be = h.shell();
    struct { const char* payload; bool ok; std::optional<std::uint64_t> badge; } cases[] = {
        {R"({"value": 7})", true, 7},
        {R"({"value": null})", true, std::nullopt},
        {R"({"value": 9})", true, 9},
        {R"({"value": 0})", true, std::nullopt},
        {R"({})", true, std::nullopt},
        {R"({"value": -1})", false, std::nullopt},
        {R"({"value": 2.5})", false, std::nullopt},
        {R"({"value": "3"})", false, std::nullopt},
    };
    for (auto& c : cases) {
      auto a = h.invoke("main", "plugin:window|set_badge_count", json::parse(c.payload), prod_page());
      EXPECT_EQ(a.ok, c.ok) << c.payload << ": " << a.value.dump();
      if (c.ok) EXPECT_EQ(be.badge, c.badge) << c.payload;
    }
    auto foreign = h.invoke("main", "plugin:window|set_badge_count", json::parse(R"({"value": 1})"),
                            "https://example.com/");
    EXPECT_EQ(foreign.error(), "Command plugin:window|set_badge_count not allowed by ACL");
  });
}

// Each case fails one setup step in a child process. The backend is a static so the captureless
// atexit lambda can reach it. The handler's state line must come after the failure text. The
// states show the order: app menu, then tray, then tray menu. A failure stops every later step,
// while the single recorded navigation is present in every case.
TEST(Setup, AFailedMenuOrTrayStepIsFatalAndTheLaterStepsNeverRun) {
  struct { const char* op; const char* state_after; } cases[] = {
      {"set_app_menu", "menu=no tray=no tray-menu=no navigations=1"},
      {"create_tray", "menu=yes tray=no tray-menu=no navigations=1"},
      {"tray_set_menu", "menu=yes tray=yes tray-menu=no navigations=1"},
  };
  for (auto& c : cases) {
    EXPECT_EXIT(
        {
          static std::shared_ptr<webshell::headless::backend> be;
          be = std::make_shared<webshell::headless::backend>();
          be->fail_next[c.op] = std::string("no ") + c.op;
          be->script = [](harness&) { std::fprintf(stderr, "the script ran\n"); };
          // What the steps left behind, told on the way out.
          std::atexit([] {
            auto w = be->windows.find("main");
            auto t = be->trays.find("main");
            std::fprintf(stderr, "menu=%s tray=%s tray-menu=%s navigations=%zu\n",
                         be->app_menu ? "yes" : "no", t != be->trays.end() ? "yes" : "no",
                         t != be->trays.end() && t->second->menu ? "yes" : "no",
                         w != be->windows.end() ? w->second->navigations.size() : 0);
          });
          webshell::headless::install(be);
          drelk::run();
        },
        testing::ExitedWithCode(101),
        std::string("Failed to setup app: error encountered during setup hook: no ") + c.op +
            "\n" + c.state_after)
        << c.op;
  }
}
