#pragma once
// Which page may call which command. Built with the application context from capabilities
// and permission manifests (platform/shell/acl.h); the shell tests every page command against
// it before any handler sees the call.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/url/pattern.h"

namespace webshell {

// Where a calling page comes from: the application's own asset origin, or a remote URL.
struct page_origin {
  bool local = false;
  std::string url;  // the page's full current URL
  // The same URL already parsed, when the caller keeps it between tests; else it is parsed
  // when a remote entry asks for it.
  const whatwg::url_record* parsed = nullptr;
};

struct authority_entry {
  bool local = false;          // matches only the application's own pages
  std::string remote_pattern;  // for a remote entry: the URL pattern as written
  // The same pattern parsed when the authority was built; a remote entry without one
  // matches no page.
  std::shared_ptr<const whatwg::url_pattern> remote;
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of webview labels
  std::optional<std::uint64_t> scope;  // into command_authority::command_scopes
};

// Values a command checks its arguments against; their shape is the command's own.
struct scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// A permission of a manifest: the commands it allows or denies (bare names; the manifest
// gives their key prefix), or a scope.
struct permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  scope values;
  std::string description;
};

struct permission_set {
  std::string identifier;
  std::string description;
  // Permission or set identifiers; a name with ':' is "<manifest>:<permission>", any other
  // is of the set's own manifest.
  std::vector<std::string> members;
};

struct manifest {
  std::string key;             // "__app-acl__", "core", "core:window", "opener" …
  std::string command_prefix;  // "" for the application's commands, "plugin:window|" …
  std::map<std::string, permission, std::less<>> permissions;
  std::map<std::string, permission_set, std::less<>> sets;
  std::optional<permission_set> default_set;  // granted as "<key>:default"
};

using entry_table = std::map<std::string, std::vector<authority_entry>, std::less<>>;

struct command_authority {
  // Every manifest by key: the application's own under app_manifest_key, and the shell's.
  std::map<std::string, manifest, std::less<>> acl;
  // command key -> entries. Application commands use the bare name; shell commands
  // "plugin:<group>|<command>".
  entry_table allowed;
  entry_table denied;
  std::map<std::uint64_t, scope> command_scopes;
  std::map<std::string, scope, std::less<>> global_scopes;  // by manifest key ("opener")
  // The application has its own permission manifest: its commands are tested too.
  bool has_app_manifest = true;
};

inline constexpr std::string_view app_manifest_key = "__app-acl__";

// The access test: true when no denying entry and some allowing entry of the key matches the
// page and its window or webview.
bool authority_allows(const command_authority& a, std::string_view key,
                      std::string_view window_label, std::string_view webview_label,
                      const page_origin& page);

// Glob match of a label: '*' any run, '?' one character.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace webshell
