// Navigation decisions: each facility's hook sees the parsed target, in registration order.
#include "platform/shell/core/state.h"
#include "platform/url/url.h"

namespace webshell {

bool allow_navigation(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                      const std::string& target) {
  bool any_hook = false;
  for (auto& f : s->facilities) any_hook = any_hook || static_cast<bool>(f.on_navigation);
  if (!any_hook) return true;
  auto parsed = whatwg::parse(target);
  // A target the parser refuses cannot be loaded anyway.
  if (!parsed.value) return false;
  const auto& u = *parsed.value;
  navigation_target t;
  t.href = whatwg::href(u);
  t.scheme = u.scheme;
  t.host = whatwg::hostname(u);
  t.path = whatwg::pathname(u);
  window handle(w);
  for (auto& f : s->facilities)
    if (f.on_navigation && !f.on_navigation(handle, t)) return false;
  return true;
}

}  // namespace webshell
