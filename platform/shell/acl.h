#pragma once
// Capabilities and permission manifests, and their resolution into the command authority.
//
// A capability file (JSON) names the windows and pages it admits and the permissions it
// grants:
//   {"identifier": "remote-prod", "description": "…",
//    "windows": ["main"], "webviews": [],          glob patterns of labels
//    "local": true,                                the application's own pages
//    "remote": ["https://example.com/*"],          URL patterns (constructor strings)
//    "permissions": ["core:default", "allow-x"]}
// A permission is named "<manifest>:<permission or set>"; a name without ':' is the
// application's own (manifest "__app-acl__"); "<manifest>:default" is a manifest's default
// set. Remote patterns are parsed with the authority's rules: an absent, empty or "/" path
// and an absent or empty search or hash match anything.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/authority.h"
#include "platform/shell/status.h"

namespace webshell {

struct capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;
  std::vector<std::string> remote;
  std::vector<std::string> permissions;
};

// Reads one capability file; unknown members and wrong types are errors.
result<capability> parse_capability(std::string_view json_text);

// The shell's own permission catalogue: the core default set ("core"), the nine core groups
// ("core:app" … "core:window") and the facilities ("autostart", "deep-link", "opener",
// "process", "updater", "window-state").
std::vector<manifest> shell_manifests();

// Resolves the capabilities named in `enabled`, in that order, against the manifests: per
// capability and per command its permissions allow, a local entry when it admits local
// pages, then one entry per remote pattern in order; commands its permissions deny go to the
// denied table the same way; a scope-only permission adds its scope to its manifest's global
// scope. Fails on an unknown capability or permission, a capability that names no window or
// webview, and a remote pattern that does not parse.
result<command_authority> resolve_authority(const std::vector<std::string>& enabled,
                                             const std::vector<capability>& capabilities,
                                             std::vector<manifest> manifests);

}  // namespace webshell
