#pragma once
// Return links: which kind of link a text is, and handing links to the page as return events.
// Every road by which a link reaches the running instance ends in forward_auth_urls: the
// URL-event handler, the single-instance callback and the deep-link listener.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/url/url.h"

namespace drelk {

enum class DesktopReturnKind { AuthCallback = 0, AppsConnected = 1, BillingDone = 2, BillingCanceled = 3 };

// The kind of the link, judged by its path after the first "://", up to '?' or '#', without
// trailing '/'; absent when it is no return link. Pure: no allocation, any thread.
std::optional<DesktopReturnKind> desktop_return_kind(std::string_view link) noexcept;

// The return events, indexed by DesktopReturnKind.
struct return_event_name {
  const char* name;
  std::size_t length;
};
inline constexpr return_event_name RETURN_EVENTS[4] = {
    {"desktop://auth-callback", 23},
    {"desktop://apps-connected", 24},
    {"desktop://billing-done", 22},
    {"desktop://billing-canceled", 26},
};
std::string_view return_event(DesktopReturnKind kind);

// For each recognised link, in order: shows and focuses "main", then emits its return event
// with the whole link as a JSON string. Unrecognised links are skipped; failures are dropped.
void forward_auth_urls(const webshell::app_handle& app, std::vector<std::string> links);
// The same over parsed URLs, each classified and sent in its standard serialisation.
void forward_auth_urls(const webshell::app_handle& app, const std::vector<whatwg::url_record>& urls);

// Called by the single-instance facility for each later launch: brings the window to the front
// and forwards the relayed arguments. The working directory is not used.
void single_instance_callback(const webshell::app_handle& app, std::vector<std::string> arguments,
                              std::string working_directory);

// Hears the deep-link facility's "deep-link://new-url": a JSON array of absolute URLs; any
// other payload is ignored whole.
void deep_link_listener(const webshell::app_handle& app, const webshell::json& payload);

}  // namespace drelk
