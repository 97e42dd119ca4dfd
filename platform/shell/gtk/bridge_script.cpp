// The bridge's page script. It captures every built-in it uses when it starts, before any
// page script can replace them, and keeps the key where only its own functions reach it.
#include "platform/shell/gtk/bridge_script.h"

namespace webshell::gtk {

namespace {

// One function, called without a key at document start and with one at load commit.
const char* const bridge_source = R"JS((function (givenKey) {
  'use strict';
  if (window.top !== window) return false;
  // Once the bridge is in, __SHELL__ is its own locked property: reading it and calling its
  // __key runs no page code, even after page scripts replaced every built-in.
  const installed = window.__SHELL__;
  if (installed !== undefined) {
    return givenKey !== undefined && typeof installed === 'object' && installed !== null &&
           typeof installed.__key === 'function' && installed.__key(givenKey);
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[HANDLER_NAME];
  const post = handler && typeof handler.postMessage === 'function'
      ? handler.postMessage.bind(handler) : null;
  const apply = Reflect.apply, then = Promise.prototype.then, rejectWith = Promise.reject;
  const stringify = JSON.stringify, parse = JSON.parse, text = String;
  const fromCharCode = String.fromCharCode, toBase64 = btoa;
  const isView = ArrayBuffer.isView;
  const ArrayBufferType = ArrayBuffer, Bytes = Uint8Array, PromiseType = Promise;
  const listenOn = EventTarget.prototype.addEventListener;
  const callbacks = new Map();
  let nextCallback = 1;
  // '{"key":"..."' once this document has its key; calls made before wait in `waiting`.
  let keyPrefix = null;
  let waiting = [];
  let askedForKey = false;

  const reason = (e) => text(e && e.message || e);
  const rejected = (value) => apply(rejectWith, PromiseType, [value]);

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return toBase64(s);
  }

  // The native side's answer settles the call's own promise: no second promise around it.
  // It is the value's JSON text, or for a refusal the refusal's JSON text after one space
  // (no compact JSON text starts with one), so one parse reads either.
  function settle(reply) {
    if (typeof reply !== 'string') throw 'invalid answer from the native side';
    let value;
    try { value = parse(reply); } catch (_) { throw 'invalid answer from the native side'; }
    if (reply[0] === ' ') throw value;
    return value;
  }
  function failed(e) { throw reason(e); }

  const settlers = Object.freeze([settle, failed]);
  function sendMessage(message) {
    let answer;
    try {
      answer = post(message);
    } catch (e) {
      return rejected(reason(e));
    }
    return apply(then, answer, settlers);
  }
  function send(body) { return sendMessage(keyPrefix + body); }

  // What the messages of the commands this page calls share, written once per command (up to
  // a bound, as the names are the page's to choose): ',"cmd":"<name>"', the message body of
  // a call without arguments, and that whole message under the current key. No prototype
  // and only own properties: reading them runs no page code.
  const commands = Object.create(null);
  let commandsLeft = 256;
  function commandOf(cmd) {
    const name = text(cmd);
    let c = commands[name];
    if (c === undefined) {
      const part = ',"cmd":' + stringify(name);
      c = { part, plain: part + '}', prefix: null, message: null };
      if (commandsLeft > 0) {
        commandsLeft--;
        commands[name] = c;
      }
    }
    return c;
  }

  function invoke(cmd, args) {
    // The message without its key: ,"cmd":...,"payload"|"bytes":...}
    let body, c, plain = false;
    try {
      c = commandOf(cmd);
      if (args === undefined) {
        // No arguments: the native side's default, the empty object.
        plain = true;
      } else if (args instanceof ArrayBufferType) {
        body = c.part + ',"bytes":"' + base64(new Bytes(args)) + '"}';
      } else if (isView(args)) {
        body = c.part + ',"bytes":"' + base64(new Bytes(args.buffer, args.byteOffset, args.byteLength)) + '"}';
      } else {
        // Nothing JSON can say (a function) leaves the native side's default arguments, and
        // so does the empty object.
        const payload = stringify(args);
        plain = payload === undefined || payload === '{}';
        if (!plain) body = c.part + ',"payload":' + payload + '}';
      }
    } catch (e) {
      return rejected(reason(e));
    }
    if (post === null) return rejected('the page bridge is not available');
    if (plain) body = c.plain;
    if (keyPrefix !== null) {
      if (!plain) return send(body);
      if (c.prefix !== keyPrefix) {
        c.message = keyPrefix + body;
        c.prefix = keyPrefix;
      }
      return sendMessage(c.message);
    }
    if (!askedForKey) {
      // A document that no load committed (one a javascript: URL made) is handed no key at a
      // commit: it asks. The native side offers a fresh key to whatever document is on top,
      // which takes it only if it has none; a commit's key, already on its way, comes first.
      askedForKey = true;
      try { apply(then, post(HELLO), [undefined, () => {}]); } catch (_) {}
    }
    return new PromiseType((resolve) => { waiting.push({ body, resolve }); });
  }

  function setKey(k) {
    if (keyPrefix !== null || typeof k !== 'string') return false;
    keyPrefix = '{"key":' + stringify(k);
    const calls = waiting;
    waiting = [];
    for (let i = 0; i < calls.length; i++) calls[i].resolve(send(calls[i].body));
    return true;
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

  // The new windows this document asked for: its own window.open calls and the links the
  // user activated in it to open elsewhere. A frame inside it (a sandboxed one among them)
  // asks WebKit for a new window without passing here, so the native side loads in place
  // only what this list confirms (__opened) and never what a frame asked for.
  const nativeOpen = window.open, URLType = URL, now = Date.now;
  const Anchor = HTMLAnchorElement, Area = HTMLAreaElement;
  const pathOf = Event.prototype.composedPath;
  const requestLifetime = 10000;  // ms: a request unconfirmed by then was not a new window
  let opened = [];
  function note(url) {
    try {
      const href = new URLType(text(url), document.baseURI).href;
      const kept = [];
      const t = now();
      for (let i = 0; i < opened.length; i++)
        if (t - opened[i].at <= requestLifetime && kept.length < 15) kept[kept.length] = opened[i];
      kept[kept.length] = { href, at: t };
      opened = kept;
    } catch (_) {}
  }
  function askedFor(url) {
    let href;
    try { href = new URLType(text(url)).href; } catch (_) { return false; }
    const t = now();
    for (let i = 0; i < opened.length; i++) {
      if (opened[i].href !== href || t - opened[i].at > requestLifetime) continue;
      const kept = [];
      for (let j = 0; j < opened.length; j++) if (j !== i) kept[kept.length] = opened[j];
      opened = kept;
      return true;
    }
    return false;
  }
  if (typeof nativeOpen === 'function') {
    window.open = function open(url) {
      if (url !== undefined && url !== '') note(url);
      return apply(nativeOpen, window, arguments);
    };
  }
  // A link opens elsewhere when its target names another browsing context, or with the
  // modifiers or the middle button that ask for a new window.
  function activated(e) {
    if (!e.isTrusted) return;
    const path = apply(pathOf, e, []);
    for (let i = 0; i < path.length; i++) {
      const n = path[i];
      if (!(n instanceof Anchor || n instanceof Area)) continue;
      const target = n.target;
      const elsewhere = (target !== '' && target !== '_self' && target !== '_top' && target !== '_parent') ||
          e.ctrlKey || e.shiftKey || e.metaKey || e.button === 1;
      if (elsewhere && n.href) note(n.href);
      return;
    }
  }
  apply(listenOn, window, ['click', activated, true]);
  apply(listenOn, window, ['auxclick', activated, true]);

  // Into the back/forward cache: the restored document gets the key of its own commit.
  listenOn.call(window, 'pagehide', (e) => {
    if (e.isTrusted && e.persisted) {
      keyPrefix = null;
      askedForKey = false;
    }
  });

  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ invoke, listen, emit, __deliver: deliver, __key: setKey, __opened: askedFor }),
    writable: false, configurable: false, enumerable: false,
  });
  return givenKey !== undefined && setKey(givenKey);
}))JS";

// Puts each name into the script as a single-quoted JavaScript string literal. Each token is found
// and replaced only once, at its first occurrence, and the text is not escaped. A token that is
// absent leaves the source as it is, with no error. In the bridge source, HANDLER_NAME appears
// once, in handlers[HANDLER_NAME], and HELLO appears once, in post(HELLO).
std::string with_names(std::string src) {
  auto put = [&](const std::string& token, const std::string& text) {
    auto at = src.find(token);
    // For example, HANDLER_NAME becomes 'drelk_bridge', so the script reads
    // handlers['drelk_bridge'].
    if (at != std::string::npos) src.replace(at, token.size(), "'" + text + "'");
  };
  // HANDLER_NAME is replaced first. Its replacement text holds no HELLO, so the second search
  // still finds the script's own token and not inserted text.
  put("HANDLER_NAME", bridge_handler_name);
  put("HELLO", key_request_message);
  return src;
}

// The bridge source is a parenthesised function expression, (function (givenKey) {...}). The
// callers below only append an argument list to it to make it run.
const std::string& bridge_function() {
  // A function-local static is built once, on the first call, and C++ makes that first
  // initialisation thread-safe. Both bridge_script and key_script share this one copy with the
  // names already inserted.
  static const std::string s = with_names(bridge_source);
  return s;
}

}  // namespace

// The document-start copy of the bridge.
const std::string& bridge_script() {
  // Calling the function with no argument leaves givenKey undefined. The function then installs
  // __SHELL__, or stands down if it is already there, and evaluates to false because no key was
  // given. The key arrives later through key_script.
  static const std::string s = bridge_function() + "();\n";
  return s;
}

// The same function, called with the key. If __SHELL__ is not there yet, the function installs it
// first and then calls setKey. If it is there, it passes the key to the installed __key. Either
// way the script's value is what setKey returned: true only for the first string key a document
// takes.
std::string key_script(std::string_view key) {
  // The key is hex, so it needs no quoting beyond the quotes.
  const std::string& fn = bridge_function();
  std::string s;
  // The fixed pieces "('" and "');\n" add 6 characters, so 8 covers them. For a 32-character hex
  // key, this reserves fn.size() + 40.
  s.reserve(fn.size() + key.size() + 8);
  s += fn;
  // The key goes between single quotes with no escaping. This holds only while the key is hex, as
  // make_page_key produces.
  s += "('";
  s += key;
  s += "');\n";
  return s;
}

// url_json is spliced in as it is. A JSON string is also a valid JavaScript string literal, so it
// arrives as one argument.
std::string opened_script(const std::string& url_json) {
  // A document without the bridge (none could be installed) confirms nothing.
  return "(function (u) { const s = window.__SHELL__;"
         " return typeof s === 'object' && s !== null && typeof s.__opened === 'function' &&"
         " s.__opened(u) === true; })(" + url_json + ");";
}

// Builds one call to the frozen __deliver. handler is the callback id the page's listen
// registered. The page-side deliver ignores any id that has no function in its map. An exception
// thrown by the page's listener is logged there and does not propagate.
std::string deliver_script(std::uint64_t handler, const std::string& event_json,
                           std::uint64_t listener_id, const std::string& payload_json) {
  // If __SHELL__ is missing, the && short-circuits and the script does nothing. event_json and
  // payload_json are spliced raw as property values of an object literal, so each must already be
  // a JSON text. The two ids are written as decimal numbers.
  return "window.__SHELL__ && window.__SHELL__.__deliver(" + std::to_string(handler) +
         ", {event: " + event_json + ", id: " + std::to_string(listener_id) +
         ", payload: " + payload_json + "});";
}

}  // namespace webshell::gtk
