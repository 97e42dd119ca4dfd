// The page-side measurement of the start-up benchmark. Injected at document start into the
// benchmarked page by the bare WebKitGTK window (its own "bench" message handler) and the
// shell probe (the shell's bridge, bench_* commands), which print the marks. The hosted
// benchmark page loads it itself after setting window.__BENCH_HOSTED__: there a shell's round
// trip is the product's own bootstrap_config command, and the results go to the page's
// server as GET /report?bridge=shell|bench&first_paint=<epoch ms>&round_trip_us=<us>.
// After load, two animation frames mean the first frame is painted; then sequential round
// trips page -> native -> page are timed.
(function () {
  'use strict';
  if (window.top !== window || window.__BENCH_RUNNING__) return;
  const shell = window.__SHELL__;
  const bare = !shell && window.webkit && window.webkit.messageHandlers &&
               window.webkit.messageHandlers.bench;
  if (!shell && !bare) return;
  window.__BENCH_RUNNING__ = true;
  const hosted = window.__BENCH_HOSTED__ === true;
  const results = {};
  const mark = hosted ? (m) => { results[m.mark] = m.value; return Promise.resolve(); }
             : shell ? (m) => shell.invoke('bench_mark', m)
                     : (m) => bare.postMessage(JSON.stringify(m));
  const ping = bare ? () => bare.postMessage('ping')
                    : () => shell.invoke(hosted ? 'bootstrap_config' : 'bench_ping', {});
  // The hosted report needs the paint's own wall-clock time; injected marks are stamped on
  // arrival by the native side.
  const now = () => (hosted ? performance.timeOrigin : 0) + performance.now();
  const warmup = 20, rounds = 500;
  window.addEventListener('load', () => {
    requestAnimationFrame(() => requestAnimationFrame(async () => {
      await mark({ mark: 'first_paint', value: now() });
      for (let i = 0; i < warmup; i++) await ping();
      const t0 = performance.now();
      for (let i = 0; i < rounds; i++) await ping();
      await mark({ mark: 'round_trip_us', value: (performance.now() - t0) * 1000 / rounds });
      if (hosted) {
        await fetch('/report?bridge=' + (shell ? 'shell' : 'bench') +
                    '&first_paint=' + results.first_paint.toFixed(3) +
                    '&round_trip_us=' + results.round_trip_us.toFixed(3), { cache: 'no-store' });
      }
      await mark({ mark: 'done', value: 0 });
    }));
  });
})();
