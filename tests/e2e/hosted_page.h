// The hosted page the end-to-end tests serve as an origin's home. Its script is the test's
// hand inside the webview: it polls GET /next for a step {"id": N, "cmd": ..., "args": {...}}
// (or "bytes": [...] for a byte payload), calls the command through the real bridge once per
// new id, and reports the answer as GET /report?id=N&ok=0|1&value=<JSON, URI-encoded>.
// Every load fetches /loaded first, so the server counts page loads; every mouse press that
// reaches the page is reported as GET /mousedown?x=X&y=Y&button=B.
#pragma once

namespace e2e {

// The page's background, distinct from the offline page's colours.
inline constexpr unsigned hosted_page_colour = 0x00aa55;

inline const char* const hosted_page = R"PAGE(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>drelk e2e home</title>
<style>html, body { margin: 0; width: 100%; height: 100%; background: #00aa55; overflow: hidden; }</style>
</head>
<body>
<script>
(function () {
  const get = (path) => fetch(path, { cache: 'no-store' });
  const report = (id, ok, value) =>
    get('/report?id=' + id + '&ok=' + (ok ? 1 : 0) + '&value=' +
        encodeURIComponent(JSON.stringify(value === undefined ? null : value)));
  let done = 0;

  async function step() {
    const s = await (await get('/next')).json();
    if (!s || typeof s.id !== 'number' || s.id <= done) return;
    done = s.id;
    let ok, value;
    try {
      const shell = window.__SHELL__;
      value = await shell.invoke(s.cmd, Array.isArray(s.bytes) ? new Uint8Array(s.bytes) : s.args);
      ok = true;
    } catch (e) {
      ok = false;
      // The bridge rejects with its text; anything else is the page's own failure.
      value = typeof e === 'string' ? e : 'page error: ' + String(e);
    }
    await report(s.id, ok, value);
  }

  async function loop() {
    for (;;) {
      try { await step(); } catch (e) { /* the server may be gone for a while */ }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // Presses that reach the page, in window coordinates.
  document.addEventListener('mousedown', (e) => {
    get('/mousedown?x=' + e.clientX + '&y=' + e.clientY + '&button=' + e.button).catch(() => {});
  }, true);
  get('/loaded').catch(() => {});
  loop();
})();
</script>
</body>
</html>
)PAGE";

}  // namespace e2e
