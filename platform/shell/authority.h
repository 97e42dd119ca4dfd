#pragma once
// Which page may call which command. Built with the application context; the shell tests
// every page command against it before any handler sees the call.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// Where a calling page comes from: the application's own asset origin, or a remote URL.
struct page_origin {
  bool local = false;
  std::string url;  // the page's full current URL
};

struct authority_entry {
  bool local = false;           // matches only the application's own pages
  std::string remote_pattern;   // for a remote entry: a URL pattern in constructor-string form
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of webview labels
};

struct command_authority {
  // command key -> entries. Application commands use the bare name; shell commands
  // "plugin:<group>|<command>".
  std::map<std::string, std::vector<authority_entry>, std::less<>> allowed;
  std::map<std::string, std::vector<authority_entry>, std::less<>> denied;
  // The application has its own permission manifest: its commands are tested too.
  bool has_app_manifest = true;
};

// The access test: true when some entry of the key matches the page and its window.
bool authority_allows(const command_authority& a, std::string_view key,
                      std::string_view window_label, std::string_view webview_label,
                      const page_origin& page);

// Glob match of a label: '*' any run, '?' one character.
bool glob_match(std::string_view pattern, std::string_view text);

// URL pattern match of a page URL (the subset the capabilities use: scheme, host and
// optional port exactly, then a path that is "*" when absent, empty or "/", or a prefix
// ending in "*"; search and hash match anything).
bool url_pattern_match(std::string_view pattern, std::string_view url);

}  // namespace webshell
