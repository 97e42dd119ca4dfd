#pragma once
// The page side of the command bridge.
//
// Who is calling: every frame of a page can reach a script-message handler of its world, so
// the handler is registered in an isolated script world ("relay world") that page scripts
// never run in, and the relay script is injected into the top frame only. A foreign subframe
// therefore has no handle on the handler at all. The page-world API in the top frame talks to
// the relay through CustomEvents on the top document, which only the top document's own
// scripts (and same-origin frames, which are the same page) can dispatch or see.
//
// The relay stamps each message with a key the native side makes fresh at every load commit
// and writes into the relay world of the committed document (key_script). A message posted
// by an earlier document that arrives after the next commit carries a stale key and is
// refused. The key never enters the page world.
#include <string>
#include <string_view>

namespace webshell::gtk {

inline constexpr const char* bridge_handler_name = "drelk_bridge";
inline constexpr const char* relay_world_name = "drelk-bridge-relay";

// window.__SHELL__: invoke, listen, emit and the native side's __deliver. Page world.
const std::string& page_api_script();
// The relay between the page-world API and the message handler. Relay world.
const std::string& relay_script();
// Hands the relay of the current document its key. Evaluated in the relay world.
std::string key_script(std::string_view key);
// Calls a page-side listener: window.__SHELL__.__deliver(handler, {event, id, payload}).
std::string deliver_script(std::uint64_t handler, const std::string& event_json,
                           std::uint64_t listener_id, const std::string& payload_json);

}  // namespace webshell::gtk
