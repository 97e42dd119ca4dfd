/*
 * Classifies links by their path and turns the recognised ones into return events. Both
 * forward_auth_urls overloads go through forward_one, which shows the window and emits the kind's
 * name from RETURN_EVENTS. The single-instance callback and the deep-link listener feed them.
 */
#include "src/return_links.h"

#include "src/window_commands.h"

namespace drelk {

std::optional<DesktopReturnKind> desktop_return_kind(std::string_view link) noexcept {
  auto split = link.find("://");
  if (split == std::string_view::npos) return std::nullopt;
  std::string_view path = link.substr(split + 3);
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path == "auth/callback") return DesktopReturnKind::AuthCallback;
  if (path == "apps/connected") return DesktopReturnKind::AppsConnected;
  if (path == "billing/done") return DesktopReturnKind::BillingDone;
  if (path == "billing/canceled") return DesktopReturnKind::BillingCanceled;
  if (path.ends_with("/auth/callback")) return DesktopReturnKind::AuthCallback;
  return std::nullopt;
}

std::string_view return_event(DesktopReturnKind kind) {
  // The cast depends on the enumerators 0 to 3 matching the array's order.
  const auto& e = RETURN_EVENTS[static_cast<std::size_t>(kind)];
  return {e.name, e.length};
}

namespace {

void forward_one(const webshell::app_handle& app, const std::string& link) {
  auto kind = desktop_return_kind(link);
  // Unrecognised links neither show the window nor emit anything.
  if (!kind) return;
  (void)window_show(app);
  (void)app.emit(return_event(*kind), webshell::json(link));
}

}  // namespace

void forward_auth_urls(const webshell::app_handle& app, std::vector<std::string> links) {
  for (const auto& link : links) forward_one(app, link);
}

void forward_auth_urls(const webshell::app_handle& app, const std::vector<whatwg::url_record>& urls) {
  for (const auto& url : urls) forward_one(app, whatwg::href(url));
}

void single_instance_callback(const webshell::app_handle& app, std::vector<std::string> arguments,
                              std::string /*working_directory*/) {
  // Every later launch brings the window to the front, with or without a link.
  (void)window_show(app);
  forward_auth_urls(app, std::move(arguments));
}

void deep_link_listener(const webshell::app_handle& app, const webshell::json& payload) {
  if (!payload.is_array()) return;
  std::vector<whatwg::url_record> urls;
  for (const auto& item : payload) {
    // One non-string item or unparsable URL drops the whole payload, including items already
    // parsed.
    if (!item.is_string()) return;
    auto parsed = whatwg::parse(item.get_ref<const std::string&>());
    if (!parsed.value) return;
    urls.push_back(std::move(*parsed.value));
  }
  forward_auth_urls(app, urls);
}

}  // namespace drelk
