#pragma once
// The capabilities that decide which pages may call which commands, and the application's
// own permission manifest, resolved into the shell's command authority.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/acl.h"
#include "platform/shell/authority.h"
#include "platform/shell/status.h"

namespace drelk {

// The fifteen commands the hosted page may call, in their stored order.
const std::vector<std::string>& bridge_commands();

// The manifest "__app-acl__": "allow-" and "deny-" per bridge command, `allow-offline-retry`
// for `offline_retry` and `shell_home_url`, `allow-desktop-bridge` and the set
// `desktop-shell-bridge`.
webshell::manifest app_manifest();

// The capability files under capabilities/, as built in, in the order "local-offline",
// "remote-prod". A remote pattern that begins with the placeholder stands for the production
// web origin, filled in when the authority is built.
inline constexpr std::string_view prod_origin_placeholder = "@DRELK_PROD_ORIGIN@";
const std::vector<std::string>& capability_files();

// Reads the capability texts and resolves the enabled ones against the application's
// manifest and the shell's catalogue.
webshell::result<webshell::command_authority> build_authority(
    const std::vector<std::string>& enabled, const std::vector<std::string>& capability_texts);

}  // namespace drelk
