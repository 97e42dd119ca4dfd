#pragma once
// The native end of the page bridge, without GTK: what the bridge script sends, how the
// answer goes back, and the per-page key that says which page is calling.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/status.h"

namespace webshell::gtk {

// One command from the page, as the bridge script posts it:
// {"key": "...", "cmd": "...", "payload": <json>} or {"key", "cmd", "bytes": base64 | [0..255]}.
struct bridge_request {
  std::string key;
  std::string command;
  std::variant<nlohmann::json, std::vector<std::uint8_t>> payload;
  // Members of the payload written as whole numbers beyond 64 bits (webshell::json_read).
  std::vector<std::pair<std::string, std::string>> wide_integers;
};

// A payload nested deeper than webshell::max_json_depth is refused before anything of it is
// built.
result<bridge_request> parse_bridge_request(std::string_view text);

// The two readers behind parse_bridge_request, for the differential fuzzer. The fast one
// reads only the bridge script's own spelling and gives nothing for anything else (the full
// one then decides); whatever it accepts, the full one reads alike.
std::optional<bridge_request> parse_bridge_request_fast(std::string_view text);
result<bridge_request> parse_bridge_request_full(std::string_view text);

// The answer to one message, as the bridge script reads it: a value that resolves is its
// compact JSON text; one that rejects is its JSON text after one space, which no compact
// text starts with. One JSON.parse reads either.
std::string reply_text(bool ok, const nlohmann::json& value);

// Whether JSON text can go to the page as a resolving answer as it is: it does not start
// with whitespace (nor is empty).
bool is_answer_text(std::string_view json_text);

// What a call gets when it does not carry its page's current key.
std::string refusal_text(std::string_view command);

// A fresh key for one page load: 128 random bits as hex.
std::string make_page_key();

// True when the given key is the current one; an empty current key matches nothing.
// Compares in constant time.
bool key_matches(std::string_view current, std::string_view given);

// True when both are URLs with a host and the same scheme, host and port. URLs without a
// host (data:, about:blank) are of no origin anything else shares.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace webshell::gtk
