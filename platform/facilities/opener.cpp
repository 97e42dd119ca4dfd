#include "platform/facilities/opener.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/facilities/reveal.h"
#include "platform/facilities/spawn.h"
#include "platform/shell/arguments.h"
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

// The URL a page asked for, parsed and serialised, when the opener's scope lets it open it:
// some allow entry's "url" glob matches the serialised URL and no deny entry's does. The
// serialised form is what was checked, so it is what the launcher gets.
std::optional<std::string> in_scope(const webshell::scope* scope, std::string_view url) {
  if (!scope) return std::nullopt;
  auto parsed = whatwg::parse(url);
  if (!parsed.value) return std::nullopt;
  std::string href = whatwg::href(*parsed.value);
  auto matches = [&](const std::vector<webshell::json>& list) {
    for (const auto& e : list) {
      auto it = e.is_object() ? e.find("url") : e.end();
      if (it != e.end() && it->is_string() && webshell::glob_match(it->get<std::string>(), href))
        return true;
    }
    return false;
  };
  if (matches(scope->deny) || !matches(scope->allow)) return std::nullopt;
  return href;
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

webshell::status check_link_text(std::string_view url) {
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20) {
      char text[64];
      std::snprintf(text, sizeof text, "URL contains a control character (U+%04X).", c);
      return webshell::status::failure(text);
    }
  }
  if (!url.empty() && (url.front() == ' ' || url.back() == ' '))
    return webshell::status::failure("URL begins or ends with a space.");
  return webshell::status::success();
}

webshell::status open_url(std::string_view url) {
  if (auto checked = check_link_text(url); !checked) return checked;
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
    if (command == "reveal_item_in_dir") {
      auto path = webshell::arg_text(call, "path");
      if (!path) {
        call.reject(path.error());
        return true;
      }
      auto st = reveal_item_in_dir(path.value());
      if (st) call.resolve(nullptr);
      else call.reject(st.error());
      return true;
    }
    if (command != "open_url") return false;
    auto url = webshell::arg_text(call, "url");
    if (!url) {
      call.reject(url.error());
      return true;
    }
    const std::string& text = url.value();
    if (auto checked = check_link_text(text); !checked) {
      call.reject(checked.error());
      return true;
    }
    const auto& scopes = call.caller.app().config().authority.global_scopes;
    auto scope = scopes.find("opener");
    auto href = in_scope(scope == scopes.end() ? nullptr : &scope->second, text);
    if (!href) {
      call.reject("Not allowed to open url " + text);
      return true;
    }
    auto st = open_url(*href);
    if (st) call.resolve(nullptr);
    else call.reject(st.error());
    return true;
  };
  return f;
}

}  // namespace opener
