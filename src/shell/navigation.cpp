/*
 * Decides for every navigation of the window whether it stays in the webview or is cancelled.
 * stays() lets the asset, "asset" and "file" schemes through and turns away sign-in start paths so
 * they finish in the browser. Otherwise it admits only the current variant's home host or a host
 * below the development domain. open_external_or_cancel gives cancelled http(s) targets to the
 * system opener. The home origin is parsed again on every navigation.
 */
#include "src/shell/navigation.h"

#include "platform/facilities/opener.h"
#include "platform/url/url.h"
#include "src/build_settings.h"
#include "src/shell/variant.h"

namespace drelk {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The hosted application's sign-in start pages complete in the browser.
bool is_sign_in_start(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are stripped first, so "/x/auth/apple//" matches; only the end of the path is
  // compared, whatever comes before it.
  return ends_with(path, "/auth/google/start") || ends_with(path, "/auth/apple");
}

bool below_dev_domain(std::string_view host) {
  // The suffix begins with a dot, so only hosts below the dev domain match, not the bare domain
  // itself; it is built on the first call.
  static const std::string suffix = std::string(".") + DRELK_DEV_DOMAIN;
  return ends_with(host, suffix);
}

bool stays(const webshell::navigation_target& t) {
  std::string origin(web_origin_for(variant_from_env()));
  if (t.scheme == webshell::asset_scheme || t.scheme == "asset" || t.scheme == "file")
    return true;
  // Checked before the host, so a sign-in start page on the home host still leaves the window.
  if (is_sign_in_start(t.path)) return false;
  if (t.host.empty()) return false;
  // An origin that fails to parse or has no hostname matches no host, leaving only the dev-domain
  // rule. Only hostnames are compared, not ports.
  auto home = whatwg::parse(origin);
  if (home.value && !whatwg::hostname(*home.value).empty() &&
      whatwg::hostname(*home.value) == t.host)
    return true;
  return below_dev_domain(t.host);
}

}  // namespace

bool open_external_or_cancel(webshell::window&, const webshell::navigation_target& target) {
  if (stays(target)) return true;
  if (target.scheme == "http" || target.scheme == "https")
    (void)opener::open_url(target.href);
  return false;
}

webshell::facility init_navigation_plugin() {
  webshell::facility f;
  f.name = "drelk-navigation";
  f.on_navigation = open_external_or_cancel;
  return f;
}

}  // namespace drelk
