// The access test of the command authority.
#include "platform/shell/authority.h"

namespace webshell {

bool glob_match(std::string_view p, std::string_view t) {
  // Iterative match with one backtrack point for the last '*'.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace {

// Splits "scheme://authority<rest>" at the end of the authority.
bool split_origin(std::string_view u, std::string_view& origin, std::string_view& rest) {
  auto sep = u.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  auto end = u.find_first_of("/?#", sep + 3);
  origin = u.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : u.substr(end);
  return true;
}

}  // namespace

bool url_pattern_match(std::string_view pattern, std::string_view url) {
  std::string_view p_origin, p_rest, u_origin, u_rest;
  if (!split_origin(pattern, p_origin, p_rest) || !split_origin(url, u_origin, u_rest))
    return false;
  if (p_origin != u_origin) return false;
  // An absent, empty or "/" path matches every path, query and fragment.
  if (p_rest.empty() || p_rest == "/") return true;
  std::string_view u_path = u_rest.substr(0, u_rest.find_first_of("?#"));
  if (u_path.empty()) u_path = "/";
  return glob_match(p_rest, u_path);
}

namespace {

bool entry_matches(const authority_entry& e, std::string_view window_label,
                   std::string_view webview_label, const page_origin& page) {
  if (e.local != page.local) return false;
  if (!e.local && !url_pattern_match(e.remote_pattern, page.url)) return false;
  for (auto& p : e.webviews)
    if (glob_match(p, webview_label)) return true;
  for (auto& p : e.windows)
    if (glob_match(p, window_label)) return true;
  return false;
}

bool any_matches(const std::vector<authority_entry>& es, std::string_view window_label,
                 std::string_view webview_label, const page_origin& page) {
  for (auto& e : es)
    if (entry_matches(e, window_label, webview_label, page)) return true;
  return false;
}

}  // namespace

bool authority_allows(const command_authority& a, std::string_view key,
                      std::string_view window_label, std::string_view webview_label,
                      const page_origin& page) {
  if (auto d = a.denied.find(key);
      d != a.denied.end() && any_matches(d->second, window_label, webview_label, page))
    return false;
  auto it = a.allowed.find(key);
  return it != a.allowed.end() && any_matches(it->second, window_label, webview_label, page);
}

}  // namespace webshell
