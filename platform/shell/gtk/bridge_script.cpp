// The bridge's scripts. Both capture the built-ins they use at document start, before any
// page script can replace them.
#include "platform/shell/gtk/bridge_script.h"

#include <cstdint>

namespace webshell::gtk {

namespace {

// Event types on the top document between the page world and the relay world.
#define DRELK_EVENTS                                                   \
  "const REQUEST = 'drelk-bridge-request', REPLY = 'drelk-bridge-reply',\n" \
  "      HELLO = 'drelk-bridge-hello', READY = 'drelk-bridge-ready';\n"

const char* const page_api_source = R"JS((function () {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__SHELL__')) return;
)JS" DRELK_EVENTS R"JS(
  const doc = document;
  const Custom = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listenOn = EventTarget.prototype.addEventListener;
  const stringify = JSON.stringify, parse = JSON.parse;
  const fromCharCode = String.fromCharCode, toBase64 = btoa;
  const isView = ArrayBuffer.isView;
  const ArrayBufferType = ArrayBuffer, Bytes = Uint8Array, PromiseType = Promise;
  const pending = new Map(), callbacks = new Map(), queue = [];
  let nextId = 1, nextCallback = 1, relayReady = false;

  const send = (detail) => dispatch.call(doc, new Custom(REQUEST, { detail }));

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return toBase64(s);
  }

  function invoke(cmd, args = {}) {
    return new PromiseType((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        const msg = { id, cmd: String(cmd) };
        if (args instanceof ArrayBufferType) msg.bytes = base64(new Bytes(args));
        else if (isView(args)) msg.bytes = base64(new Bytes(args.buffer, args.byteOffset, args.byteLength));
        else msg.payload = args === undefined ? null : args;
        text = stringify(msg);
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      pending.set(id, { resolve, reject });
      if (relayReady) send(text);
      else queue.push(text);
    });
  }

  function listen(event, handler) {
    const id = nextCallback++;
    callbacks.set(id, handler);
    return invoke('plugin:event|listen', { event, handler: id }).then(
      (listenerId) => () => {
        callbacks.delete(id);
        return invoke('plugin:event|unlisten', { event, eventId: listenerId });
      },
      (e) => { callbacks.delete(id); throw e; });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event, payload });
  }

  function deliver(handler, event) {
    const fn = callbacks.get(handler);
    if (typeof fn !== 'function') return;
    try { fn(event); } catch (e) { console.error(e); }
  }

  listenOn.call(doc, READY, () => {
    if (relayReady) return;
    relayReady = true;
    while (queue.length) send(queue.shift());
  });
  listenOn.call(doc, REPLY, (e) => {
    let r;
    try { r = parse(e.detail); } catch (_) { return; }
    const p = r && pending.get(r.id);
    if (!p) return;
    pending.delete(r.id);
    if (r.ok) p.resolve(r.value); else p.reject(r.value);
  });

  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ invoke, listen, emit, __deliver: deliver }),
    writable: false, configurable: false, enumerable: false,
  });
  // The relay may have started first; ask it to say so again.
  dispatch.call(doc, new Custom(HELLO));
})();
)JS";

const char* const relay_source = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers[HANDLER_NAME];
  if (!handler) return;
)JS" DRELK_EVENTS R"JS(
  const doc = document;
  const stringify = JSON.stringify, parse = JSON.parse;
  const waiting = [];
  let key = typeof globalThis.__drelkKey === 'string' ? globalThis.__drelkKey : null;

  const reply = (id, ok, value) =>
    doc.dispatchEvent(new CustomEvent(REPLY, { detail: stringify({ id, ok, value }) }));

  function forward(req) {
    const msg = { key, cmd: req.cmd };
    if ('bytes' in req) msg.bytes = req.bytes; else msg.payload = req.payload;
    handler.postMessage(stringify(msg)).then((text) => {
      let r;
      try { r = parse(text); } catch (_) { r = { ok: false, value: 'invalid answer from the native side' }; }
      reply(req.id, !!r.ok, r.value);
    }, (e) => reply(req.id, false, String(e && e.message || e)));
  }

  globalThis.__drelkSetKey = (k) => {
    key = k;
    while (waiting.length) forward(waiting.shift());
  };

  doc.addEventListener(REQUEST, (e) => {
    let req;
    try { req = parse(e.detail); } catch (_) { return; }
    if (!req || typeof req !== 'object' || typeof req.cmd !== 'string') return;
    if (key === null) waiting.push(req); else forward(req);
  });
  doc.addEventListener(HELLO, () => doc.dispatchEvent(new CustomEvent(READY)));
  doc.dispatchEvent(new CustomEvent(READY));
})();
)JS";

std::string with_handler_name(std::string src) {
  const std::string token = "HANDLER_NAME";
  auto at = src.find(token);
  if (at != std::string::npos) src.replace(at, token.size(), std::string("'") + bridge_handler_name + "'");
  return src;
}

}  // namespace

const std::string& page_api_script() {
  static const std::string s = page_api_source;
  return s;
}

const std::string& relay_script() {
  static const std::string s = with_handler_name(relay_source);
  return s;
}

std::string key_script(std::string_view key) {
  // The key is hex, so it needs no quoting beyond the quotes.
  std::string k(key);
  return "if (typeof globalThis.__drelkSetKey === 'function') globalThis.__drelkSetKey('" + k +
         "'); else globalThis.__drelkKey = '" + k + "';";
}

std::string deliver_script(std::uint64_t handler, const std::string& event_json,
                           std::uint64_t listener_id, const std::string& payload_json) {
  return "window.__SHELL__ && window.__SHELL__.__deliver(" + std::to_string(handler) +
         ", {event: " + event_json + ", id: " + std::to_string(listener_id) +
         ", payload: " + payload_json + "});";
}

}  // namespace webshell::gtk
