// The probe's start page. It runs the bridge checks itself and reports each result through
// the "report" command; the end-to-end test reads the reports from the probe's output.
#include "tests/shell/gtk/probe_page.h"

namespace probe {

const char* const start_page = R"PAGE(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>probe</title>
<style>
  html, body { margin: 0; width: 100%; height: 100%; background: rgb(16, 160, 48); overflow: hidden; }
  a { position: absolute; left: 100px; width: 240px; height: 60px; background: #fff; color: #000; }
  #same { top: 100px; } #blank { top: 200px; } #blocked { top: 300px; }
  iframe { position: absolute; left: 600px; width: 200px; height: 100px; border: 0; }
</style>
</head>
<body>
<a id="same" href="probe.html?page=2">same window</a>
<a id="blank" target="_blank" href="probe.html?page=3">new window</a>
<a id="blocked" target="_blank" href="https://blocked.invalid/denied">blocked</a>
<script>
(function () {
  const shell = window.__SHELL__;
  const page = new URLSearchParams(location.search).get('page') || '1';
  const report = (name, value) => shell.invoke('report', { name, page, value });
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

  // What a foreign subframe tries, reported back to this page by postMessage.
  const attack = `<script>
    const tries = {};
    tries.own_api = typeof window.__SHELL__;
    tries.handlers = typeof (window.webkit && window.webkit.messageHandlers);
    try {
      window.webkit.messageHandlers.drelk_bridge.postMessage(JSON.stringify({ cmd: 'secret', payload: {} }));
      tries.direct = 'posted';
    } catch (e) { tries.direct = 'threw'; }
    try { parent.__SHELL__.invoke('secret', {}); tries.parent_api = 'called'; } catch (e) { tries.parent_api = 'threw'; }
    try {
      parent.document.dispatchEvent(new CustomEvent('drelk-bridge-request',
        { detail: JSON.stringify({ id: 1, cmd: 'secret', payload: {} }) }));
      tries.parent_document = 'dispatched';
    } catch (e) { tries.parent_document = 'threw'; }
    parent.postMessage(JSON.stringify({ id: 1, cmd: 'secret', payload: {} }), '*');
    parent.postMessage({ probe: 'subframe', origin: String(window.origin), tries }, '*');
  <\/script>`;

  async function run() {
    await report('loaded', location.href);
    if (page !== '1') return;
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
      f.style.top = (450 + document.querySelectorAll('iframe').length * 120) + 'px';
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
