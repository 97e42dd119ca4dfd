#include "platform/facilities/opener.h"

#include <mutex>

#include "platform/facilities/spawn.h"
#include "platform/url/url.h"

namespace opener {

namespace {

std::mutex launcher_mu;
std::vector<std::string> launcher_prefix;  // empty: xdg-open

std::vector<std::string> launcher() {
  std::lock_guard lock(launcher_mu);
  // Debian's xdg-open takes the URL as its only argument (it refuses "--"); every URL it
  // gets here starts with a scheme letter, so it cannot be read as an option.
  return launcher_prefix.empty() ? std::vector<std::string>{"xdg-open"} : launcher_prefix;
}

std::string quote_arg(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Pages may open these through the opener, nothing else.
bool in_scope(std::string_view url) {
  auto parsed = whatwg::parse(url);
  if (!parsed.value) return false;
  const std::string& scheme = parsed.value->scheme;
  return scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https";
}

// Sends clicked links outside the window: primary button, no Meta or Alt, not handled by the
// page, target "_blank" or Control/Shift held, and a web, mail or telephone link.
const char* const link_click_script = R"JS((function () {
  if (window.__drelk_link_opener) return;
  window.__drelk_link_opener = true;
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest("a") : null;
    if (!a || !a.href) return;
    var blank = (a.getAttribute("target") || "").toLowerCase() === "_blank";
    if (!blank && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(a.href, window.location.href); } catch (_) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    var shell = window.__SHELL__;
    if (!shell || typeof shell.invoke !== "function") return;
    e.preventDefault();
    shell.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();)JS";

}  // namespace

void set_launcher_for_testing(std::vector<std::string> argv_prefix) {
  std::lock_guard lock(launcher_mu);
  launcher_prefix = std::move(argv_prefix);
}

webshell::status open_url(std::string_view url) {
  auto argv = launcher();
  argv.emplace_back(url);
  auto r = facilities::run_and_wait(argv, facilities::child_streams::discard);
  if (!r.started) return webshell::status::failure(r.start_error);
  if (r.exited && r.code == 0) return webshell::status::success();
  std::string line;
  for (auto& a : argv) line += (line.empty() ? "" : " ") + quote_arg(a);
  std::string how = r.exited ? "exit status " + std::to_string(r.code)
                             : "signal " + std::to_string(r.code);
  return webshell::status::failure("Launcher " + line + " failed with " + how);
}

webshell::facility make_facility() {
  webshell::facility f;
  f.name = "opener";
  f.page_scripts.push_back(link_click_script);
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    if (command != "open_url") return false;
    const auto* payload = std::get_if<webshell::json>(&call.payload);
    const webshell::json* url = nullptr;
    if (payload && payload->is_object() && payload->contains("url")) url = &(*payload)["url"];
    if (!url || !url->is_string()) {
      call.reject("invalid args `url` for command `open_url`: command open_url missing required key url");
      return true;
    }
    const auto& text = url->get_ref<const std::string&>();
    if (!in_scope(text)) {
      call.reject("Not allowed to open url " + text);
      return true;
    }
    auto st = open_url(text);
    if (st) call.resolve(nullptr);
    else call.reject(st.error());
    return true;
  };
  return f;
}

std::string global_script() { return webshell::facility_script("opener", {"open_url", "reveal_item_in_dir"}); }

}  // namespace opener
