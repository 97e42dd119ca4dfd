// The page-side measurement of the start-up benchmark, injected into the benchmarked page by
// both programs: the bare WebKitGTK window (its own "bench" message handler) and the shell
// probe (the shell's bridge). After load, two animation frames mean the first frame is
// painted; then sequential round trips page -> native -> page are timed.
(function () {
  'use strict';
  if (window.top !== window) return;
  const shell = window.__SHELL__;
  const bare = !shell && window.webkit && window.webkit.messageHandlers &&
               window.webkit.messageHandlers.bench;
  if (!shell && !bare) return;
  const mark = shell ? (m) => shell.invoke('bench_mark', m)
                     : (m) => bare.postMessage(JSON.stringify(m));
  const ping = shell ? () => shell.invoke('bench_ping', {}) : () => bare.postMessage('ping');
  const warmup = 20, rounds = 500;
  window.addEventListener('load', () => {
    requestAnimationFrame(() => requestAnimationFrame(async () => {
      await mark({ mark: 'first_paint', value: performance.now() });
      for (let i = 0; i < warmup; i++) await ping();
      const t0 = performance.now();
      for (let i = 0; i < rounds; i++) await ping();
      await mark({ mark: 'round_trip_us', value: (performance.now() - t0) * 1000 / rounds });
      await mark({ mark: 'done', value: 0 });
    }));
  });
})();
