// The command authority built from the capability files, the application's permission
// manifest and the shell's catalogue: its table, and which page may call which key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/shell/headless/headless.h"
#include "src/build_settings.h"
#include "src/context.h"
#include "src/context/capabilities.h"
#include "src/lib.h"
#include "src/shell/variant.h"

namespace {

using webshell::json;

std::vector<std::string> prod_patterns() {
  std::string prod = drelk::web_origin_for("prod");
  return {prod, prod + "/*", "ipc://localhost", "ipc://localhost/*"};
}

// One row of the expected table: every command in it, joined to the prefix, forms a key with the
// same entry count.
struct key_group {
  const char* prefix;  // "" for the application's own commands
  std::vector<const char*> commands;
  std::size_t entries;  // per key
};

// Every key the pages may call, by group, and its number of entries.
const std::vector<key_group>& expected_groups() {
  // The counts follow from the totals asserted below: each key has 4 production-pattern entries
  // plus its local ones, so 1 means one local entry only (the offline pair), 5 means one local and
  // 6 means two local. The prefix "plugin:window|" appears in two rows with different commands and
  // entry counts.
  static const std::vector<key_group> g = {
      {"", {"offline_retry", "shell_home_url"}, 1},
      {"",
       {"app_quit", "bootstrap_config", "oauth_pkce_read", "oauth_pkce_take", "oauth_pkce_write",
        "open_external_url", "session_token_read", "session_token_write", "set_dock_badge",
        "set_window_drag_hover", "sync_tray", "window_hide", "window_minimize", "window_reload",
        "window_show"},
       5},
      {"plugin:autostart|", {"disable", "enable", "is_enabled"}, 5},
      {"plugin:deep-link|", {"get_current"}, 5},
      {"plugin:opener|", {"open_url", "reveal_item_in_dir"}, 5},
      {"plugin:process|", {"restart"}, 5},
      {"plugin:updater|", {"check", "download", "download_and_install", "install"}, 5},
      {"plugin:window-state|", {"filename", "restore_state", "save_window_state"}, 5},
      {"plugin:window|", {"set_badge_count", "start_dragging"}, 5},
      {"plugin:app|",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"},
       6},
      {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}, 6},
      {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}, 6},
      {"plugin:menu|",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       6},
      {"plugin:path|",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       6},
      {"plugin:resources|", {"close"}, 6},
      {"plugin:tray|",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       6},
      {"plugin:webview|",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, 6},
      {"plugin:window|",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
       6},
  };
  return g;
}

std::map<std::string, std::size_t> expected_keys() {
  std::map<std::string, std::size_t> out;
  for (const auto& g : expected_groups())
    for (const char* c : g.commands) out[std::string(g.prefix) + c] = g.entries;
  return out;
}

// A failed build is reported by EXPECT_TRUE, then value() is still called, so the test stops
// there.
webshell::command_authority built_authority() {
  auto c = drelk::inner();
  EXPECT_TRUE(c.ok()) << c.error();
  return std::move(c.value().authority);
}

TEST(Authority, TableHoldsTheKeysAndEntriesOfTheCapabilities) {
  auto a = built_authority();
  auto want = expected_keys();
  std::map<std::string, std::size_t> got;
  std::size_t total = 0, local = 0;
  std::map<std::string, std::size_t> per_pattern;
  std::map<std::size_t, std::size_t> keys_by_size;
  // Tallies, per key, the entry count, the local entries and each remote pattern, then checks
  // every entry is limited to the main window with no webview and no scope.
  for (const auto& [key, entries] : a.allowed) {
    got[key] = entries.size();
    total += entries.size();
    ++keys_by_size[entries.size()];
    // Local entries first, then the production patterns in their order.
    std::vector<std::string> remote;
    bool seen_remote = false;
    for (const auto& e : entries) {
      EXPECT_EQ(e.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(e.webviews.empty()) << key;
      EXPECT_FALSE(e.scope) << key;
      if (e.local) {
        ++local;
        EXPECT_FALSE(seen_remote) << key << ": a local entry after a remote one";
      } else {
        seen_remote = true;
        EXPECT_TRUE(e.remote) << key << ": pattern not parsed";
        remote.push_back(e.remote_pattern);
        ++per_pattern[e.remote_pattern];
      }
    }
    // Keys with only local entries (the offline pair) have no remote list; any other key must
    // carry all four production patterns in their order.
    if (!remote.empty()) EXPECT_EQ(remote, prod_patterns()) << key;
  }
  EXPECT_EQ(got, want);
  // Worked from the groups: 2 keys of 1 entry, 31 of 5 (15 + 16) and 92 of 6 make 125 keys and 2 +
  // 155 + 552 = 709 entries.
  EXPECT_EQ(a.allowed.size(), 125u);
  EXPECT_EQ(total, 709u);
  // Local entries are 2 + 31 + 2 × 92 = 217, which leaves 709 − 217 = 492 remote, that is 4
  // patterns × 123 keys.
  EXPECT_EQ(local, 217u);
  EXPECT_EQ(total - local, 492u);
  for (const auto& p : prod_patterns()) EXPECT_EQ(per_pattern[p], 123u) << p;
  EXPECT_EQ(keys_by_size, (std::map<std::size_t, std::size_t>{{1, 2}, {5, 31}, {6, 92}}));

  EXPECT_TRUE(a.denied.empty());
  EXPECT_TRUE(a.command_scopes.empty());
  EXPECT_TRUE(a.has_app_manifest);
  ASSERT_EQ(a.global_scopes.size(), 1u);
  const auto& opener = a.global_scopes.at("opener");
  EXPECT_EQ(opener.allow, (std::vector<json>{{{"url", "mailto:*"}}, {{"url", "tel:*"}},
                                             {{"url", "http://*"}}, {{"url", "https://*"}}}));
  EXPECT_TRUE(opener.deny.empty());
  EXPECT_EQ(a.acl.size(), 17u);  // the application's manifest and the shell's sixteen
}

TEST(Authority, ApplicationManifestFollowsItsRuleOfFormation) {
  auto m = drelk::app_manifest();
  EXPECT_EQ(m.key, "__app-acl__");
  EXPECT_EQ(m.permissions.size(), 32u);
  EXPECT_FALSE(m.default_set);
  ASSERT_EQ(m.sets.size(), 1u);
  const auto& set = m.sets.at("desktop-shell-bridge");
  EXPECT_EQ(set.description, "");
  const auto& bridge = m.permissions.at("allow-desktop-bridge");
  EXPECT_EQ(bridge.allow, drelk::bridge_commands());
  ASSERT_EQ(set.members.size(), 15u);
  // Each bridge command, with underscores turned into hyphens, has an allow and a deny permission
  // of its own, and the set lists the allow permissions in the order of bridge_commands.
  for (std::size_t i = 0; i < 15; ++i) {
    std::string name = drelk::bridge_commands()[i];
    std::replace(name.begin(), name.end(), '_', '-');
    EXPECT_EQ(set.members[i], "allow-" + name);
    EXPECT_EQ(m.permissions.at("allow-" + name).allow, std::vector<std::string>{drelk::bridge_commands()[i]});
    EXPECT_EQ(m.permissions.at("deny-" + name).deny, std::vector<std::string>{drelk::bridge_commands()[i]});
  }
  // allow-offline-retry grants the offline pair, which the bridge set does not include, as the
  // later test checks.
  EXPECT_EQ(m.permissions.at("allow-offline-retry").allow,
            (std::vector<std::string>{"offline_retry", "shell_home_url"}));
  for (const auto& [id, p] : m.permissions) {
    EXPECT_TRUE(p.values.allow.empty() && p.values.deny.empty()) << id;
    EXPECT_TRUE(p.description.empty()) << id;
  }
}

// One capability beside the shipped ones, resolved alone.
webshell::command_authority resolve_one(const std::string& permissions) {
  // The literal is spliced around the production origin macro, so the single capability allows
  // local pages and the production origin, in the main window only.
  std::string text = R"({"identifier": "t", "windows": ["main"], "local": true,
                         "remote": [")" DRELK_PROD_ORIGIN R"("], "permissions": [)" +
                     permissions + "]}";
  // Only this one capability is resolved, so the result holds just what its permissions grant.
  auto a = drelk::build_authority({"t"}, {text});
  EXPECT_TRUE(a.ok()) << a.error();
  return std::move(a.value());
}

TEST(Authority, BridgePermissionAndSetGrantTheSameEntries) {
  // Both routes must yield 15 keys whose entries agree in order on local flag and remote pattern.
  auto by_permission = resolve_one(R"("allow-desktop-bridge")");
  auto by_set = resolve_one(R"("desktop-shell-bridge")");
  ASSERT_EQ(by_permission.allowed.size(), 15u);
  ASSERT_EQ(by_set.allowed.size(), 15u);
  for (const auto& [key, entries] : by_permission.allowed) {
    ASSERT_TRUE(by_set.allowed.count(key)) << key;
    const auto& other = by_set.allowed.at(key);
    ASSERT_EQ(entries.size(), other.size()) << key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].local, other[i].local) << key;
      EXPECT_EQ(entries[i].remote_pattern, other[i].remote_pattern) << key;
    }
  }
  EXPECT_FALSE(by_set.allowed.count("offline_retry"));
  EXPECT_FALSE(by_set.allowed.count("shell_home_url"));
  // Granted twice, a command still has one entry per context.
  EXPECT_EQ(resolve_one(R"("desktop-shell-bridge", "allow-desktop-bridge")").allowed.at("app_quit").size(), 2u);
}

// A deny permission beside the set refuses app_quit in both contexts, while the other fourteen
// bridge commands stay allowed from production and offline pages alike.
TEST(Authority, ADeniedCommandIsRefusedBesideTheSet) {
  auto a = resolve_one(R"("desktop-shell-bridge", "deny-app-quit")");
  webshell::page_origin prod{false, DRELK_PROD_ORIGIN "/inbox"};
  webshell::page_origin offline{true, "app://localhost/offline.html"};
  for (const auto& key : drelk::bridge_commands()) {
    bool want = key != "app_quit";
    EXPECT_EQ(webshell::authority_allows(a, key, "main", "main", prod), want) << key;
    EXPECT_EQ(webshell::authority_allows(a, key, "main", "main", offline), want) << key;
  }
}

// Each broken capability makes building the authority fail with its reason.
TEST(Authority, BrokenCapabilitiesFailTheBuild) {
  struct row {
    std::string text;
    std::string error_start;
  };
  // Each row holds one broken capability and the opening of its error; starts_with lets the rest
  // of the message vary.
  const row rows[] = {
      {R"({"identifier": "t", "windows": ["main"], "permissions": ["allow-nothing"]})",
       "unknown permission \"allow-nothing\" in capability \"t\""},
      {R"({"identifier": "t", "windows": ["main"], "permissions": ["core:nothing:default"]})",
       "unknown permission \"core:nothing:default\""},
      {R"({"identifier": "t", "windows": ["main"], "permissions": ["process:allow-nope"]})",
       "unknown permission \"process:allow-nope\""},
      {R"({"identifier": "t", "local": true, "permissions": ["core:default"]})",
       "capability \"t\" names no window"},
      {R"({"identifier": "t", "windows": ["main"], "remote": ["/no/scheme"], "permissions": []})",
       "invalid URL pattern \"/no/scheme\" in capability \"t\": a URL pattern needs a scheme"},
      {R"j({"identifier": "t", "windows": ["main"], "remote": ["https://x/:id(\\d+)"], "permissions": []})j",
       "invalid URL pattern \"https://x/:id(\\d+)\" in capability \"t\": regular expression groups"},
      {R"({"identifier": "t", "windows": "main", "permissions": []})",
       "capability \"t\": \"windows\" must be a list of strings"},
      {R"({"identifier": "t", "window": ["main"], "permissions": []})",
       "unknown member \"window\""},
      {R"(not json)", "a capability file must be a JSON object"},
  };
  for (const auto& r : rows) {
    auto a = drelk::build_authority({"t"}, {r.text});
    ASSERT_FALSE(a.ok()) << r.text;
    EXPECT_TRUE(a.error().starts_with(r.error_start)) << r.text << "\n  gave: " << a.error();
  }
  // Building with an identifier that no file defines fails by name, even though the shipped files
  // themselves are valid.
  auto missing = drelk::build_authority({"local-offline", "nowhere"}, drelk::capability_files());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "capability \"nowhere\" is not defined");
}

// A capability file that names an unknown permission stops start-up: the context thread's
// report, then the fatal line, status 101, and no window.
TEST(Authority, BrokenCapabilityIsFatalAtStartUp) {
  // EXPECT_EXIT runs the block in a child process, so the installed headless backend and the
  // start-up seam never reach the other tests.
  EXPECT_EXIT(
      {
        auto be = std::make_shared<webshell::headless::backend>();
        webshell::headless::install(be);
        drelk::set_startup_seams_for_testing(
            {[] {
               // The second shipped file is replaced by one under the identifier "remote-prod"
               // that names an unknown permission, so the expected message names that capability.
               auto files = drelk::capability_files();
               files[1] = R"({"identifier": "remote-prod", "windows": ["main"],
                              "permissions": ["core:default", "allow-everything"]})";
               return drelk::inner_with(files);
             },
             0});
        drelk::run();
      },
      testing::ExitedWithCode(101),
      "unknown permission \"allow-everything\" in capability \"remote-prod\"(.|\n)*"
      "generated application context failed during creation");
}

// The pages of the matrix, and which keys each may call.
enum class may { all, all_but_offline_pair, none };
struct page_case {
  const char* name;
  std::string window;
  std::string url;
  may expect;
};

// host drops the scheme from the production origin, so the http case keeps the production host and
// changes only the scheme.
std::vector<page_case> matrix_pages() {
  std::string prod = drelk::web_origin_for("prod");
  std::string host = prod.substr(prod.find("://") + 3);
  return {
      {"offline page", "main", "app://localhost/offline.html?unreachable=1", may::all},
      {"blank start page", "main", "app://localhost/offline.html", may::all},
      {"production page, deep path, query and fragment", "main",
       prod + "/threads/42/replies?sort=new&x=%20#reply-7", may::all_but_offline_pair},
      {"production origin root", "main", prod, may::all_but_offline_pair},
      {"production host over http", "main", "http://" + host + "/threads", may::none},
      {"stage origin", "main", drelk::web_origin_for("stage") + "/threads", may::none},
      {"development origin", "main", drelk::web_origin_for("dev") + "/threads", may::none},
      {"foreign origin", "main", "https://example.com/", may::none},
      {"production origin as a foreign path", "main", "https://example.com/" + prod, may::none},
      {"offline page in another window", "other", "app://localhost/offline.html", may::none},
      {"production page in another window", "other", prod + "/threads", may::none},
  };
}

// The offline pair is allowed only on the offline pages; production pages get every other key, and
// each may::none page gets nothing.
bool expected_allowed(may m, const std::string& key) {
  bool offline_pair = key == "offline_retry" || key == "shell_home_url";
  switch (m) {
    case may::all: return true;
    case may::all_but_offline_pair: return !offline_pair;
    case may::none: return false;
  }
  return false;
}

// Uppercases only the first lowercase letter: "app_quit" becomes "App_quit" and "plugin:app|name"
// becomes "Plugin:app|name".
std::string other_case(std::string key) {
  for (char& c : key)
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      break;
    }
  return key;
}

// Every key from every page, through the bridge of a headless application whose handlers
// only count: an allowed call reaches a handler (or the shell's own), a refused one gets the
// refusal text and reaches none.
TEST(Authority, EveryKeyFromEveryPage) {
  // A copy of the first window is relabelled "other" so the matrix can call from a window that no
  // capability names.
  auto ctx = drelk::inner().value();
  auto other = ctx.windows.front();
  other.label = "other";
  ctx.windows.push_back(other);
  auto keys = expected_keys();

  auto be = std::make_shared<webshell::headless::backend>();
  int reached = 0;
  webshell::builder b(be);
  // Each handler counts the call and answers it, so a refused call can be shown to have reached no
  // handler by an unchanged count.
  b.on_invoke([&](webshell::invoke_call& c) {
    ++reached;
    c.resolve("reached");
    return true;
  });
  // The six plugin facilities also count their commands, so those keys reach a counting handler
  // when allowed.
  for (const char* name : {"autostart", "deep-link", "opener", "process", "updater", "window-state"}) {
    webshell::facility f;
    f.name = name;
    f.on_command = [&](const std::string&, webshell::invoke_call& c) {
      ++reached;
      c.resolve("reached");
      return true;
    };
    b.add_facility(std::move(f));
  }
  bool ran = false;
  // The script runs inside the application's run; ran records that it did, since otherwise none of
  // its assertions would execute.
  be->script = [&](webshell::headless::harness& h) {
    ran = true;
    for (const auto& page : matrix_pages()) {
      SCOPED_TRACE(page.name);
      for (const auto& [key, n] : keys) {
        int before = reached;
        auto a = h.invoke(page.window, key, json::object(), page.url);
        ASSERT_TRUE(a.answered) << key;
        std::string refusal = "Command " + key + " not allowed by ACL";
        // An allowed call is checked only against the refusal text, because the shell's own
        // commands may answer with other errors.
        if (expected_allowed(page.expect, key)) {
          EXPECT_NE(a.error(), refusal) << key;
        } else {
          EXPECT_EQ(a.error(), refusal) << key;
          EXPECT_EQ(reached, before) << key << ": a handler ran for a refused call";
        }
        // The same key in other letter case is no key of the table.
        std::string shouted = other_case(key);
        // Changing the case of one letter must give an unknown key, which is refused with the name
        // exactly as sent.
        auto s = h.invoke(page.window, shouted, json::object(), page.url);
        EXPECT_EQ(s.error(), "Command " + shouted + " not allowed by ACL");
      }
    }
    // Names near the table's are refused too, as sent.
    for (std::string near : {"window_show ", "window", "plugin:window|", "plugin:process|exit",
                             "plugin:event", "plugin:opener|open_path"}) {
      // Trailing spaces, bare prefixes and near-miss names are refused as sent, even from the
      // offline page that may call every key.
      auto a = h.invoke("main", near, json::object(), "app://localhost/offline.html");
      EXPECT_EQ(a.error(), "Command " + near + " not allowed by ACL");
    }
  };
  auto app = b.build(std::move(ctx));
  ASSERT_TRUE(app.ok()) << app.error();
  // run must return 0, and ran must be true, for the matrix above to have been checked at all.
  EXPECT_EQ(app.value().run([](webshell::app_handle&, webshell::run_event) {}), 0);
  EXPECT_TRUE(ran);
}

}  // namespace
