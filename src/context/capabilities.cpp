/*
 * Produces the application's permission manifest from its bridge command list, then resolves
 * capability texts against it and the shell's manifests. Each bridge command gets an allow and a
 * deny permission, and every command is also collected into one bridge permission and one set.
 * build_authority parses the capabilities, fills the production origin into remote patterns, and
 * passes everything to the shell's resolver.
 */
#include "src/context/capabilities.h"

#include "src/shell/variant.h"

namespace drelk {

namespace {

// Permission ids use dashes. For example, "set_window_drag_hover" becomes "set-window-drag-hover",
// so its permission is "allow-set-window-drag-hover".
std::string dashed(const std::string& command) {
  std::string s = command;
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

}  // namespace

const std::vector<std::string>& bridge_commands() {
  static const std::vector<std::string> commands = {
      "bootstrap_config", "session_token_read", "session_token_write", "oauth_pkce_write",
      "oauth_pkce_read",  "oauth_pkce_take",    "open_external_url",   "window_show",
      "window_hide",      "app_quit",           "sync_tray",           "set_dock_badge",
      "window_minimize",  "window_reload",      "set_window_drag_hover"};
  return commands;
}

webshell::manifest app_manifest() {
  webshell::manifest m;
  m.key = std::string(webshell::app_manifest_key);
  // The loop below adds all fifteen bridge commands to this permission's allow list.
  webshell::permission bridge{"allow-desktop-bridge", {}, {}, {}, {}};
  webshell::permission_set set{"desktop-shell-bridge", "", {}};
  for (const auto& c : bridge_commands()) {
    std::string name = dashed(c);
    m.permissions.emplace("allow-" + name, webshell::permission{"allow-" + name, {c}, {}, {}, {}});
    m.permissions.emplace("deny-" + name, webshell::permission{"deny-" + name, {}, {c}, {}, {}});
    bridge.allow.push_back(c);
    set.members.push_back("allow-" + name);
  }
  // The offline page's pair has one permission and no deny counterpart: the two commands
  // are only ever opened together.
  m.permissions.emplace("allow-offline-retry",
                        webshell::permission{"allow-offline-retry",
                                             {"offline_retry", "shell_home_url"}, {}, {}, {}});
  m.permissions.emplace(bridge.identifier, std::move(bridge));
  m.sets.emplace(set.identifier, std::move(set));
  return m;
}

webshell::result<webshell::command_authority> build_authority(
    const std::vector<std::string>& enabled, const std::vector<std::string>& capability_texts) {
  std::vector<webshell::capability> caps;
  const std::string origin = web_origin_for("prod");
  for (const auto& text : capability_texts) {
    auto c = webshell::parse_capability(text);
    if (!c) return webshell::failure(c.error());
    for (auto& pattern : c.value().remote)
      if (pattern.starts_with(prod_origin_placeholder))
        pattern.replace(0, prod_origin_placeholder.size(), origin);
    caps.push_back(std::move(c.value()));
  }
  auto manifests = webshell::shell_manifests();
  // The application's manifest is appended after the shell's own manifests.
  manifests.push_back(app_manifest());
  return webshell::resolve_authority(enabled, caps, std::move(manifests));
}

}  // namespace drelk
