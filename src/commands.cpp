/*
 * Dispatches page commands through a fixed table of name and handler pairs. Each handler decodes
 * its arguments first and rejects the call with the decoder's text if one fails, so a body never
 * runs on bad input. Otherwise it runs the body and answers with null, a value, or the body's
 * error. with_app and read_text turn bodies of a common shape into plain function pointers, which
 * lets the table be constexpr.
 */
#include "src/commands.h"

#include <string_view>

#include "src/args.h"
#include "src/dock_badge.h"
#include "src/external_link.h"
#include "src/keychain_macos/secret_commands.h"
#include "src/macos_window_drag/hover.h"
#include "src/shell/home.h"
#include "src/shell/variant.h"
#include "src/tray.h"
#include "src/window_commands.h"

namespace drelk {

namespace {

using webshell::invoke_call;
using webshell::json;
using webshell::status;

// The application handle comes from the calling page's window.
webshell::app_handle app_of(const invoke_call& c) { return c.caller.app(); }

// On success the call resolves with JSON null; on failure it rejects with the status's error text.
void answer(invoke_call& c, const status& s) {
  if (s) c.resolve(nullptr);
  else c.reject(s.error());
}

// A handle-only body answering a status.
template <status (*body)(const webshell::app_handle&)>
void with_app(invoke_call& c) {
  answer(c, body(app_of(c)));
}

void cmd_app_quit(invoke_call& c) {
  // The answer goes out before the loop takes the exit request.
  auto app = app_of(c);
  c.resolve(nullptr);
  app_quit(app);
}

void cmd_bootstrap_config(invoke_call& c) {
  c.resolve_json_text(to_json_text(bootstrap_config(app_of(c))));
}

void cmd_shell_home_url(invoke_call& c) { c.resolve(shell_home_url()); }

void cmd_open_external_url(invoke_call& c) {
  auto url = decode_text(c, "url");
  if (!url) return c.reject(url.error());
  answer(c, open_external_url(url.value()));
}

void cmd_set_window_drag_hover(invoke_call& c) {
  auto hover = decode_bool(c, "hover");
  if (!hover) return c.reject(hover.error());
  // No window is touched here. Once hover decodes, the flag is stored and the call always
  // succeeds.
  DRAG_HOVER.store(hover.value(), std::memory_order_release);
  c.resolve(nullptr);
}

void cmd_sync_tray(invoke_call& c) {
  auto entries = decode_tray_entries(c, "entries");
  if (!entries) return c.reject(entries.error());
  answer(c, sync_tray(app_of(c), entries.value()));
}

void cmd_set_dock_badge(invoke_call& c) {
  auto count = decode_u32(c, "count");
  if (!count) return c.reject(count.error());
  answer(c, set_dock_badge(app_of(c), count.value()));
}

// A text that may be absent answers a JSON string or null.
void answer_text(invoke_call& c, const std::optional<std::string>& text) {
  if (text) c.resolve(*text);
  else c.resolve(nullptr);
}

// For readers that take no argument. A present text resolves as a JSON string and an absent one as
// null, so these calls are never rejected.
template <std::optional<std::string> (*body)()>
void read_text(invoke_call& c) {
  answer_text(c, body());
}

void cmd_session_token_write(invoke_call& c) {
  auto token = decode_optional_text(c, "token");
  if (!token) return c.reject(token.error());
  answer(c, session_token_write(token.value()));
}

void cmd_oauth_pkce_write(invoke_call& c) {
  auto verifier = decode_text(c, "verifier");
  if (!verifier) return c.reject(verifier.error());
  answer(c, oauth_pkce_write(verifier.value()));
}

struct row {
  std::string_view name;
  void (*run)(invoke_call&);
};

// Seventeen rows: the fifteen bridge commands plus offline_retry and shell_home_url, which the
// capabilities grant together under "allow-offline-retry". Names are compared exactly.
constexpr row table[] = {
    {"app_quit", cmd_app_quit},
    {"window_show", with_app<window_show>},
    {"window_hide", with_app<window_hide>},
    {"window_minimize", with_app<window_minimize>},
    {"window_reload", with_app<window_reload>},
    {"bootstrap_config", cmd_bootstrap_config},
    {"open_external_url", cmd_open_external_url},
    {"shell_home_url", cmd_shell_home_url},
    {"offline_retry", with_app<offline_retry>},
    {"sync_tray", cmd_sync_tray},
    {"set_dock_badge", cmd_set_dock_badge},
    {"session_token_read", read_text<session_token_read>},
    {"session_token_write", cmd_session_token_write},
    {"oauth_pkce_read", read_text<oauth_pkce_read>},
    {"oauth_pkce_write", cmd_oauth_pkce_write},
    {"oauth_pkce_take", read_text<oauth_pkce_take>},
    {"set_window_drag_hover", cmd_set_window_drag_hover},
};

}  // namespace

// A linear scan with exact comparison. For example, "window-show" matches no row, so the function
// returns false and leaves the call unanswered here.
bool handle_command(invoke_call& call) {
  for (const auto& r : table) {
    if (r.name == call.command) {
      r.run(call);
      return true;
    }
  }
  return false;
}

}  // namespace drelk
