// The hosted page of the return-link tests: it listens to the four return events at load,
// reports GET /listening once all four listen, then GET /event?name=<event>&payload=<JSON,
// URI-encoded> for every event it hears. Every load fetches /loaded first.
#pragma once

namespace e2e {

inline const char* const return_page = R"PAGE(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>drelk e2e return links</title>
<style>html, body { margin: 0; width: 100%; height: 100%; background: #00aa55; overflow: hidden; }</style>
</head>
<body>
<script>
(async function () {
  const get = (path) => fetch(path, { cache: 'no-store' }).catch(() => {});
  await get('/loaded');
  const names = ['desktop://auth-callback', 'desktop://apps-connected', 'desktop://billing-done',
                 'desktop://billing-canceled'];
  const shell = window.__SHELL__;
  await Promise.all(names.map((name) => shell.listen(name, (e) =>
    get('/event?name=' + encodeURIComponent(name) + '&payload=' +
        encodeURIComponent(JSON.stringify(e.payload))))));
  get('/listening');
})();
</script>
</body>
</html>
)PAGE";

}  // namespace e2e
