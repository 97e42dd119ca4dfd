// The page of bench/round_trip_callgrind.sh, served as /bench.js with CALLS replaced by a
// number: warm-up calls, GET /ready (the harness dumps the counts so far), a pause, CALLS
// round trips in a row, GET /finished (the harness dumps again). drelk's round trip is its
// bootstrap_config command, the bare window's its own "bench" handler.
(function () {
  'use strict';
  if (window.top !== window) return;
  const shell = window.__SHELL__;
  const bare = !shell && window.webkit && window.webkit.messageHandlers &&
               window.webkit.messageHandlers.bench;
  if (!shell && !bare) return;
  const ping = bare ? () => bare.postMessage('ping') : () => shell.invoke('bootstrap_config', {});
  const calls = CALLS;
  window.addEventListener('load', () => {
    requestAnimationFrame(() => requestAnimationFrame(async () => {
      let last;
      for (let i = 0; i < 50; i++) last = await ping();
      // The last answer goes along, so a run that got no real answers shows.
      await fetch('/ready?' + encodeURIComponent(JSON.stringify(last)), { cache: 'no-store' });
      await new Promise((resolve) => setTimeout(resolve, 3000));
      for (let i = 0; i < calls; i++) await ping();
      await fetch('/finished', { cache: 'no-store' });
    }));
  });
})();
