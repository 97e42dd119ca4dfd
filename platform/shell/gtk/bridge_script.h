#pragma once
// The page side of the command bridge.
//
// Who is calling: in WebKitGTK every frame of a page can reach a script-message handler, so
// the handler alone says nothing about the caller. The bridge script (window.__SHELL__) runs
// in the page's own world, in the top frame only, and stamps every message with a key the
// native side makes fresh at each load commit; a message without the current document's key
// is refused like any call the authority does not allow.
//
// The key lives only in the bridge's closure. window.__SHELL__ is a non-writable,
// non-configurable property holding a frozen object, so no page script can swap the
// functions the native side calls. The native side hands the key over at load commit by
// evaluating key_script in the top frame's main world; its __key setter is one-shot: the
// first key wins, later ones are ignored (the back/forward cache re-arms it, see below). The
// message text is built by string concatenation and goes to the handler's postMessage as
// captured, bound at document start, so no page-replaceable function (a swapped postMessage,
// JSON.stringify, Function.prototype.call, a toJSON on Object.prototype) ever sees it.
//
// A foreign subframe (another origin, or the opaque origin of a data: or sandboxed srcdoc
// frame) can post to the handler, but has no key: it cannot read the top frame's
// __SHELL__ or anything in its closure (cross-origin access throws), the key goes only to the
// top frame, and 128 random bits cannot be guessed. Its messages are refused. A stale handle
// of an earlier document carries that document's key, which stopped matching at the next
// commit.
//
// The page's own scripts are the top document the authority judges by its URL anyway; the
// worst they can do is call __key first with a key of their own, which makes their own
// document's calls refused, or disturb the built-ins their own calls pass through.
//
// The commit can reach the web process before the parser has created the document element,
// and so before document-start scripts ran. key_script then installs the bridge itself
// (nothing of the page has run yet), and the document-start copy finds it and stands down.
//
// A document made by a javascript: URL replaces the top document without a load, so no
// commit hands it a key: its first call asks for one with key_request_message. The native
// side answers by offering a fresh key to the top frame's current document; one that already
// has a key ignores it, so a subframe asking gains nothing, and a commit's key always reaches
// the document before an offer made after it.
//
// New windows: WebKitGTK does not say which frame asked for one, and a frame's sandbox (no
// allow-top-navigation) must not let it replace the top document through a new-window
// request loaded in place. The bridge notes the top document's own requests; the native
// side loads in place only a request the top document confirms.
//
// A document put in the back/forward cache keeps its closure. A trusted pagehide that says
// so (only the browser can fire one) clears the key, so the restored document takes the key
// of its new commit; calls made meanwhile wait for it.
#include <cstdint>
#include <string>
#include <string_view>

namespace webshell::gtk {

inline constexpr const char* bridge_handler_name = "drelk_bridge";
// What a top document without a key posts to ask for one (see bridge_script.cpp).
inline constexpr const char* key_request_message = "hello";

// window.__SHELL__: invoke, listen, emit, the native side's __deliver and __key. Injected at
// document start into the top frame's main world.
const std::string& bridge_script();
// Hands the current document its key, installing the bridge first when the document-start
// script has not run yet. Evaluated in the top frame's main world. Its value is true when the
// bridge took the key.
std::string key_script(std::string_view key);
// Whether the top frame's current document itself asked for a new window at this URL (its
// window.open, or a link the user activated in it to open elsewhere), forgetting the request
// once confirmed. url_json is the URL as a JSON string. Its value is a boolean.
std::string opened_script(const std::string& url_json);
// Calls a page-side listener: window.__SHELL__.__deliver(handler, {event, id, payload}).
std::string deliver_script(std::uint64_t handler, const std::string& event_json,
                           std::uint64_t listener_id, const std::string& payload_json);

}  // namespace webshell::gtk
