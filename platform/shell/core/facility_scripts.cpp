// The page-side helpers of the shell and its facilities.
#include "platform/shell/facility_scripts.h"

namespace webshell {

namespace {

// The namespace object and the shell's own interface. Commands go through the bridge at call
// time, so the order in which the page's scripts run does not matter.
const char* const shell_interface = R"JS((function () {
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL_API__')) return;
  function bridge() {
    const s = window.__SHELL__;
    if (!s || typeof s.invoke !== 'function') throw new Error('the shell bridge is not available');
    return s;
  }
  function invoke(command, args) {
    try { return bridge().invoke(command, args === undefined ? {} : args); }
    catch (e) { return Promise.reject(String(e && e.message || e)); }
  }
  const api = {
    core: Object.freeze({
      invoke,
      listen: (event, handler) => bridge().listen(event, handler),
      emit: (event, payload) => bridge().emit(event, payload),
    }),
    app: Object.freeze({
      getName: () => invoke('plugin:app|name'),
      getVersion: () => invoke('plugin:app|version'),
      getShellVersion: () => invoke('plugin:app|shell_version'),
      getIdentifier: () => invoke('plugin:app|identifier'),
      getBundleType: () => invoke('plugin:app|bundle_type'),
    }),
  };
  Object.defineProperty(window, '__SHELL_API__', {
    value: api, writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

// One facility's helper: adds window.__SHELL_API__[name] once.
std::string facility(const char* name, const char* body) {
  // The wrapper does nothing when __SHELL_API__ is missing or already has this name, so a repeated
  // run changes nothing. The body is inserted verbatim as an object literal and may use api and
  // invoke.
  return std::string("(function () {\n  const api = window.__SHELL_API__;\n  if (!api || api.") +
         name + ") return;\n  const invoke = api.core.invoke;\n  api." + name +
         " = Object.freeze(" + body + ");\n})();\n";
}

}  // namespace

// The shell interface comes first, because each facility helper returns early until __SHELL_API__
// exists. Page-side names such as deepLink differ from command groups such as "deep-link".
std::vector<std::string> facility_scripts() {
  return {
      shell_interface,
      facility("autostart", R"JS({
    enable: () => invoke('plugin:autostart|enable'),
    disable: () => invoke('plugin:autostart|disable'),
    isEnabled: () => invoke('plugin:autostart|is_enabled'),
  })JS"),
      facility("deepLink", R"JS({
    getCurrent: () => invoke('plugin:deep-link|get_current'),
    onOpenUrl: (handler) =>
      api.core.listen('deep-link://new-url', (event) => handler(event.payload)),
  })JS"),
      facility("opener", R"JS({
    openUrl: (url) => invoke('plugin:opener|open_url', { url }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  })JS"),
      facility("process", R"JS({
    restart: () => invoke('plugin:process|restart'),
    exit: (code) => invoke('plugin:process|exit', { code: code === undefined ? 0 : code }),
  })JS"),
      facility("updater", R"JS({
    check: (args) => invoke('plugin:updater|check', args),
    download: (args) => invoke('plugin:updater|download', args),
    install: (args) => invoke('plugin:updater|install', args),
    downloadAndInstall: (args) => invoke('plugin:updater|download_and_install', args),
  })JS"),
      facility("windowState", R"JS({
    filename: () => invoke('plugin:window-state|filename'),
    saveWindowState: (args) => invoke('plugin:window-state|save_window_state', args),
    restoreState: (args) => invoke('plugin:window-state|restore_state', args),
  })JS"),
  };
}

}  // namespace webshell
