// The shell's own permission catalogue, as data: for each core group and each facility the
// commands it knows, which of them its default set allows, and the scopes it carries. Every
// command has an "allow-" and a "deny-" permission (its name with '_' written '-').
#include <algorithm>
#include <initializer_list>

#include "platform/shell/acl.h"

namespace webshell {

namespace {

// One catalogue group. key becomes the manifest's key and prefix its command prefix.
struct group {
  const char* key;
  const char* prefix;
  std::initializer_list<const char*> defaults;  // allowed by the default set
  std::initializer_list<const char*> others;    // known, granted only one by one
};

// Groups whose key starts with "core:" feed the core manifest's default set; the others are
// facilities. The output follows this order.
const group groups[] = {
    {"core:app",
     "plugin:app|",
     {"version", "name", "shell_version", "identifier", "bundle_type",
      "supports_multiple_windows", "register_listener", "remove_listener"},
     {"app_show", "app_hide", "set_app_theme"}},
    {"core:event", "plugin:event|", {"listen", "unlisten", "emit", "emit_to"}, {}},
    {"core:image", "plugin:image|", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
    {"core:menu",
     "plugin:menu|",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
      "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {}},
    {"core:path",
     "plugin:path|",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {}},
    {"core:resources", "plugin:resources|", {"close"}, {}},
    {"core:tray",
     "plugin:tray|",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"},
     {}},
    {"core:webview",
     "plugin:webview|",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"webview_close", "set_webview_focus", "set_webview_zoom", "print"}},
    {"core:window",
     "plugin:window|",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
      "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
      "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
      "monitor_from_point", "available_monitors", "cursor_position", "theme",
      "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"},
     {"set_badge_count", "start_dragging", "close", "destroy", "show", "hide", "set_focus",
      "set_title", "minimize", "maximize", "unmaximize", "set_size", "set_position",
      "set_fullscreen", "set_always_on_top"}},
    {"autostart", "plugin:autostart|", {"enable", "disable", "is_enabled"}, {}},
    {"deep-link", "plugin:deep-link|", {"get_current"}, {"register", "unregister", "is_registered"}},
    {"opener", "plugin:opener|", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
    {"process", "plugin:process|", {"exit", "restart"}, {}},
    {"updater", "plugin:updater|", {"check", "download", "install", "download_and_install"}, {}},
    {"window-state", "plugin:window-state|", {"filename", "restore_state", "save_window_state"}, {}},
};

// For example, "open_url" becomes "open-url".
std::string dashed(std::string_view command) {
  std::string s(command);
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

void add_command(manifest& m, const char* command) {
  std::string name = dashed(command);
  // The allow permission lists the command as allowed and the deny permission lists it as denied;
  // their other fields stay empty. emplace keeps the first entry if an identifier repeats.
  permission allow{"allow-" + name, {command}, {}, {}, {}};
  permission deny{"deny-" + name, {}, {command}, {}, {}};
  m.permissions.emplace(allow.identifier, std::move(allow));
  m.permissions.emplace(deny.identifier, std::move(deny));
}

manifest make(const group& g) {
  manifest m;
  m.key = g.key;
  m.command_prefix = g.prefix;
  // The default set collects "allow-" plus the dashed name of each default command, so
  // "core:window" holds "allow-scale-factor".
  permission_set d{"default", "", {}};
  for (const char* c : g.defaults) {
    add_command(m, c);
    d.members.push_back("allow-" + dashed(c));
  }
  // Other commands get both permissions but no default membership, so "open_path" needs
  // "allow-open-path" granted by name.
  for (const char* c : g.others) add_command(m, c);
  m.default_set = std::move(d);
  return m;
}

}  // namespace

// Returns the core manifest first, then one manifest per group in table order. Core's default set
// names each core group's set, for example "core:app:default".
std::vector<manifest> shell_manifests() {
  std::vector<manifest> out;
  manifest core;
  core.key = "core";
  core.default_set = permission_set{"default", "The shell's core features.", {}};
  for (const auto& g : groups) {
    out.push_back(make(g));
    if (std::string_view(g.key).starts_with("core:"))
      core.default_set->members.push_back(std::string(g.key) + ":default");
  }
  // The URL opener's default links: mail, telephone and the web.
  manifest& opener = *std::find_if(out.begin(), out.end(), [](const manifest& m) { return m.key == "opener"; });
  // This permission allows no command itself and only carries scope values: objects with a "url"
  // glob. The search above finds "opener" because the table holds that group.
  permission urls{"allow-default-urls", {}, {}, {}, "Open mail, telephone, http and https links."};
  for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"})
    urls.values.allow.push_back({{"url", u}});
  opener.permissions.emplace(urls.identifier, std::move(urls));
  // Joining the opener's default set brings these four URL patterns along with its default
  // commands.
  opener.default_set->members.push_back("allow-default-urls");
  // Core goes to the front only after the loop, because its default set is filled while the groups
  // are made.
  out.insert(out.begin(), std::move(core));
  return out;
}

}  // namespace webshell
