// The access test of the command authority.
#include "platform/shell/authority.h"

namespace webshell {

// '?' matches any one character and '*' any run, including an empty one. The whole text must
// match: "main-*" matches "main-2" but not "other".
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
      // After a '*', a mismatch lets the star absorb one more character and retry. For "a*b"
      // against "axb", 'b' fails on 'x', then the star takes 'x' and 'b' matches.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Trailing stars were consumed just above, so "abc*" matches "abc".
  return pi == p.size();
}

namespace {

// The page's URL is parsed once per test, and only when a remote entry asks for it.
class page_url {
 public:
  explicit page_url(const page_origin& p) : page_(p) {}
  const whatwg::url_record* get() {
    // A URL the caller already parsed is used as is. Otherwise parsing is tried at most once, and
    // a failure gives nullptr on every later call.
    if (page_.parsed) return page_.parsed;
    if (!tried_) {
      tried_ = true;
      auto r = whatwg::parse(page_.url);
      if (r.value) url_ = std::move(*r.value);
    }
    return url_ ? &*url_ : nullptr;
  }

 private:
  const page_origin& page_;
  bool tried_ = false;
  std::optional<whatwg::url_record> url_;
};

bool entry_matches(const authority_entry& e, std::string_view window_label,
                   std::string_view webview_label, const page_origin& page, page_url& url) {
  // Local entries match only local pages and remote ones only remote pages. A remote entry without
  // a pattern, or a page URL that does not parse, never matches.
  if (e.local != page.local) return false;
  if (!e.local) {
    const whatwg::url_record* u = e.remote ? url.get() : nullptr;
    if (!u || !whatwg::pattern_test(*e.remote, *u)) return false;
  }
  // One matching webview or window pattern is enough.
  for (auto& p : e.webviews)
    if (glob_match(p, webview_label)) return true;
  for (auto& p : e.windows)
    if (glob_match(p, window_label)) return true;
  return false;
}

bool any_matches(const entry_table& table, std::string_view key, std::string_view window_label,
                 std::string_view webview_label, const page_origin& page, page_url& url) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  for (auto& e : it->second)
    if (entry_matches(e, window_label, webview_label, page, url)) return true;
  return false;
}

}  // namespace

bool authority_allows(const command_authority& a, std::string_view key,
                      std::string_view window_label, std::string_view webview_label,
                      const page_origin& page) {
  page_url url(page);
  // Denial wins even when an allowed entry also matches, and a key in neither table is refused.
  if (any_matches(a.denied, key, window_label, webview_label, page, url)) return false;
  return any_matches(a.allowed, key, window_label, webview_label, page, url);
}

}  // namespace webshell
