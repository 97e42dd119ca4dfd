#include "src/context/capabilities.h"

#include "src/build_settings.h"
#include "src/shell/variant.h"

namespace drelk {

namespace {

// The application's own commands that the hosted page may call.
const std::vector<std::string> bridge_commands = {
    "app_quit",           "bootstrap_config",    "oauth_pkce_read",
    "oauth_pkce_take",    "oauth_pkce_write",    "open_external_url",
    "session_token_read", "session_token_write", "set_dock_badge",
    "set_window_drag_hover", "sync_tray",        "window_hide",
    "window_minimize",    "window_reload",       "window_show"};

// The URL opener's own command; what it may open is limited by the opener itself.
const std::vector<std::string> opener_commands = {"plugin:opener|open_url",
                                                  "plugin:opener|reveal_item_in_dir"};

// The other facilities' commands that the hosted page may call (restart, not exit).
const std::vector<std::string> facility_commands = {
    "plugin:autostart|disable",        "plugin:autostart|enable",
    "plugin:autostart|is_enabled",     "plugin:process|restart",
    "plugin:updater|check",            "plugin:updater|download",
    "plugin:updater|download_and_install", "plugin:updater|install",
    "plugin:window-state|filename",    "plugin:window-state|restore_state",
    "plugin:window-state|save_window_state"};

// The shell's core commands that both pages may call.
const std::vector<std::string> core_default = {
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:window|start_dragging"};

}  // namespace

std::vector<capability> app_capabilities() {
  capability offline;
  offline.identifier = "local-offline";
  offline.windows = {"main"};
  offline.local = true;
  offline.commands = core_default;
  offline.commands.insert(offline.commands.end(), {"offline_retry", "shell_home_url"});

  capability prod;
  prod.identifier = "remote-prod";
  prod.windows = {"main"};
  prod.local = true;
  const std::string origin = web_origin_for("prod");
  prod.remote = {origin, origin + "/*", "ipc://localhost", "ipc://localhost/*"};
  prod.commands = core_default;
  prod.commands.insert(prod.commands.end(), bridge_commands.begin(), bridge_commands.end());
  prod.commands.insert(prod.commands.end(), opener_commands.begin(), opener_commands.end());
  prod.commands.insert(prod.commands.end(), facility_commands.begin(), facility_commands.end());
  return {offline, prod};
}

webshell::result<webshell::command_authority> resolve_authority(
    const std::vector<capability>& caps) {
  webshell::command_authority a;
  a.has_app_manifest = true;
  for (const auto& c : caps) {
    for (const auto& p : c.remote)
      if (p.find("://") == std::string::npos)
        return webshell::failure("invalid URL pattern \"" + p + "\" in capability " + c.identifier);
    for (const auto& key : c.commands) {
      auto& entries = a.allowed[key];
      if (c.local) entries.push_back({true, "", c.windows, c.webviews});
      for (const auto& p : c.remote) entries.push_back({false, p, c.windows, c.webviews});
    }
  }
  return a;
}

}  // namespace drelk
