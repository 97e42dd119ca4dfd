// The probe's start page. It runs the bridge checks itself and reports each result through
// the "report" command; the end-to-end test reads the reports from the probe's output.
#include "tests/shell/gtk/probe_page.h"

namespace probe {

// Straight to the handler as the bridge would send it (no key, an empty one, a guessed one),
// then through the parent's API and document. Every answer is reported.
const char* const subframe_page = R"HTML(<!doctype html><meta charset="utf-8"><script>
(async function () {
  const tries = {};
  tries.own_api = typeof window.__SHELL__;
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.drelk_bridge;
  tries.handler = typeof handler;
  tries.direct = [];
  for (const key of [undefined, '', '0'.repeat(32)]) {
    try {
      tries.direct.push(await handler.postMessage(JSON.stringify({ key, cmd: 'secret', payload: {} })));
    } catch (e) { tries.direct.push('threw: ' + e); }
  }
  try { parent.__SHELL__.invoke('secret', {}); tries.parent_api = 'called'; } catch (e) { tries.parent_api = 'threw'; }
  try { parent.__SHELL__.__key('0'.repeat(32)); tries.parent_key = 'called'; } catch (e) { tries.parent_key = 'threw'; }
  try { void parent.document.body; tries.parent_document = 'read'; } catch (e) { tries.parent_document = 'threw'; }
  parent.postMessage(JSON.stringify({ id: 1, cmd: 'secret', payload: {} }), '*');
  parent.postMessage({ probe: 'subframe', origin: String(window.origin), tries }, '*');
})();
</script>)HTML";

// A frame sandboxed to run scripts and open popups but not to navigate the top document:
// a link to a new window, and a click that calls window.open.
const char* const sandboxed_opener = R"HTML(<!doctype html><meta charset="utf-8"><style>
  html, body { margin: 0; } a, div { display: block; width: 200px; height: 50px; background: #fff; }
</style>
<a id="link" target="_blank" href="app://localhost/probe.html?page=from_frame_link">link</a>
<div id="open">open</div>
<script>
document.getElementById('open').addEventListener('click', () => {
  window.open('app://localhost/probe.html?page=from_frame_open');
});
</script>)HTML";

// The page is one string: subframe_page and sandboxed_opener are spliced into <template> elements,
// so the script reads them back through innerHTML without a second request. The script's role
// comes from the page query parameter, which defaults to '1'. Only page 1 runs the full checks,
// key_first redirects to key_result with its findings, and every other page only reports 'loaded'.
// settle turns each promise into {ok, value}, so a rejection is reported rather than thrown. The
// attack frames are placed by counting the iframes other than #sandboxed, so with no others the
// first sits at 450px and the second at 570px.
const std::string start_page = std::string(R"PAGE(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>probe</title>
<style>
  html, body { margin: 0; width: 100%; height: 100%; background: rgb(16, 160, 48); overflow: hidden; }
  a { position: absolute; left: 100px; width: 240px; height: 60px; background: #fff; color: #000; }
  #same { top: 100px; } #blank { top: 200px; } #blocked { top: 300px; } #open_file { top: 400px; }
  #open_same { top: 500px; }
  #sandboxed { left: 900px; top: 100px; }
  iframe { position: absolute; left: 600px; width: 200px; height: 100px; border: 0; }
</style>
</head>
<body>
<a id="same" href="probe.html?page=2">same window</a>
<a id="blank" target="_blank" href="probe.html?page=3">new window</a>
<a id="blocked" target="_blank" href="https://blocked.invalid/denied">blocked</a>
<a id="open_file" href="#">open a local file</a>
<a id="open_same" href="#">open a page of this origin</a>
<iframe id="sandboxed" sandbox="allow-scripts allow-popups"></iframe>
<template id="subframe">)PAGE") + subframe_page + R"PAGE(</template>
<template id="sandboxed_opener">)PAGE" + sandboxed_opener + R"PAGE(</template>
<script>
(function () {
  const shell = window.__SHELL__;
  const page = new URLSearchParams(location.search).get('page') || '1';
  const report = (name, value) => shell.invoke('report', { name, page, value });
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

  const attack = document.getElementById('subframe').innerHTML;

  // Page scripts that replace what a call could pass through: none of them sees the key, and
  // the call still reaches the native side.
  async function intercept() {
    const seen = [];
    const note = (v) => { if (typeof v === 'string') seen[seen.length] = v; };
    const apply = Reflect.apply;
    const handler = window.webkit.messageHandlers.drelk_bridge;
    const hooks = [[JSON, 'stringify'], [JSON, 'parse'], [Function.prototype, 'call'],
                   [Function.prototype, 'apply'], [Function.prototype, 'bind'],
                   [Promise.prototype, 'then'], [Array.prototype, 'push'],
                   [String.prototype, 'concat'], [Object.getPrototypeOf(handler), 'postMessage']];
    const saved = hooks.map(([o, n]) => o[n]);
    hooks.forEach(([o, n], i) => {
      o[n] = function (...args) {
        note(this);
        for (let j = 0; j < args.length; j++) note(args[j]);
        return apply(saved[i], this, args);
      };
    });
    handler.postMessage = (m) => { note(m); return Promise.resolve('"intercepted"'); };
    Object.defineProperty(Object.prototype, 'toJSON', {
      configurable: true, get() { note(this && this.key); return undefined; },
    });
    let answer;
    try {
      answer = settle(shell.invoke('echo', { z: 1 }));
    } finally {
      delete Object.prototype.toJSON;
      delete handler.postMessage;
      hooks.forEach(([o, n], i) => { o[n] = saved[i]; });
    }
    answer = await answer;
    return { answer, leaked: seen.filter((v) => /[0-9a-f]{32}|"key"/.test(v)) };
  }

  // Replaces, for good, what the key script could pass through when the document comes back
  // from the back/forward cache; probeLeaked() tells which strings like a key the hooks saw.
  window.probePollute = () => {
    const seen = [];
    const apply = Reflect.apply;
    const hooks = [[Function.prototype, 'call'], [Function.prototype, 'apply'],
                   [Function.prototype, 'bind'], [JSON, 'stringify'], [JSON, 'parse'],
                   [Object, 'defineProperty'], [Object, 'freeze'],
                   [Object.prototype, 'hasOwnProperty'], [String.prototype, 'concat']];
    hooks.forEach(([o, n]) => {
      const original = o[n];
      o[n] = function (...args) {
        for (let j = 0; j < args.length; j++) if (typeof args[j] === 'string') seen[seen.length] = args[j];
        // Lies a hostile page might tell: no bridge here, and defining one does nothing.
        if (n === 'hasOwnProperty' && args[0] === '__SHELL__') return false;
        if (n === 'defineProperty' && args[1] === '__SHELL__') return args[0];
        return apply(original, this, args);
      };
    });
    window.probeLeaked = () => seen.filter((v) => /[0-9a-f]{32}/.test(v));
    return true;
  };

  // A click that asks for a local file in a new window: window.open asks the native side
  // before it returns.
  document.getElementById('open_file').addEventListener('click', (e) => {
    e.preventDefault();
    const w = window.open('file:///etc/hostname');
    report('opened_file', w === null ? 'no window' : 'a window');
  });

  // Replaces the document with one made by a javascript: URL, which has no load of its own;
  // its call must still be answered.
  window.probeJsDocument = () => {
    const doc = '<script>const s = window.__SHELL__;' +
        'if (s) s.invoke("report", {name: "js_document", page: "1", value: location.href})' +
        '.catch((e) => s.invoke("report", {name: "js_document", page: "1", value: "refused: " + e}));' +
        '<' + '/script>';
    location.href = 'javascript:' + JSON.stringify(doc);
  };

  // The same through window.open: loads in this window, as the top document asked for it.
  document.getElementById('open_same').addEventListener('click', (e) => {
    e.preventDefault();
    window.open('probe.html?page=opened');
  });
  document.getElementById('sandboxed').srcdoc = document.getElementById('sandboxed_opener').innerHTML;

  window.addEventListener('pageshow', (e) => {
    if (e.persisted) report('restored', location.href);
  });
  // A cross-origin subframe, served by the test.
  window.probeFrame = (url) => {
    const f = document.createElement('iframe');
    f.src = url;
    f.style.top = '690px';
    document.body.appendChild(f);
  };

  async function run() {
    if (page === 'key_first') {
      // The page sets a key of its own before the native side's can arrive: it can only lock
      // itself out. The next page says what happened.
      const took = shell.__key('0'.repeat(32));
      const answer = await settle(shell.invoke('echo', { x: 1 }));
      location.replace('probe.html?page=key_result&took=' + took +
                       '&answer=' + encodeURIComponent(JSON.stringify(answer)));
      return;
    }
    await report('loaded', location.href);
    if (page !== '1') return;
    // The native side's key came first: a later key is ignored and calls still get through.
    const took = shell.__key('0'.repeat(32));
    report('key_later', { took, answer: await settle(shell.invoke('echo', { y: 1 })) });
    const d = Object.getOwnPropertyDescriptor(window, '__SHELL__');
    try { window.__SHELL__ = {}; } catch (_) {}
    try { shell.invoke = () => Promise.resolve('replaced'); } catch (_) {}
    report('api_locked', { writable: d.writable, configurable: d.configurable,
                           same: window.__SHELL__ === shell && d.value === shell,
                           answer: await settle(shell.invoke('echo', 1)) });
    report('intercept', await intercept());
    report('echo', await settle(shell.invoke('echo', { a: 1, s: 'x', n: [1, 2] })));
    report('reject', await settle(shell.invoke('fail', {})));
    report('bytes', await settle(shell.invoke('bytes', new Uint8Array([0, 1, 2, 254, 255]))));
    report('buffer', await settle(shell.invoke('bytes', new Uint8Array([7, 8, 9]).buffer)));
    report('array_is_json', await settle(shell.invoke('bytes', [0, 1, 2])));
    report('unknown', await settle(shell.invoke('no_such_command', {})));
    report('secure_context', window.isSecureContext);
    report('asset_query', await settle(fetch('probe.html?ignored=1#x').then((r) => r.text()).then((t) => t.includes('id="blank"'))));
    report('asset_missing', await settle(fetch('missing.txt').then((r) => r.status)));

    const seen = [];
    const unlisten = await shell.listen('probe-event', (e) => { seen.push(e.payload); report('event', e); });
    await shell.listen('probe-marker', () => report('marker', { seen: seen.length }));
    window.probeUnlisten = () => unlisten().then(() => report('unlistened', true));
    await shell.emit('from-page', { x: 1 });
    report('listening', true);

    window.addEventListener('message', (e) => {
      if (e.data && e.data.probe === 'subframe') report('subframe', e.data);
    });
    for (const make of [
      (f) => { f.src = 'data:text/html,' + encodeURIComponent(attack); },
      (f) => { f.sandbox = 'allow-scripts'; f.srcdoc = attack; },
    ]) {
      const f = document.createElement('iframe');
      make(f);
      f.style.top = (450 + document.querySelectorAll('iframe:not(#sandboxed)').length * 120) + 'px';
      document.body.appendChild(f);
    }
  }
  run().catch((e) => report('page_error', String(e && e.stack || e)));
})();
</script>
</body>
</html>
)PAGE";

}  // namespace probe
