// The command bridge: every page command passes the command authority, then goes to the
// core's own commands, a facility or the application's handler, and is answered once.
#include <string>

#include "platform/shell/core/state.h"

namespace webshell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool is_local_page(std::string_view url) {
  return url.substr(0, asset_origin.size()) == asset_origin &&
         (url.size() == asset_origin.size() || url[asset_origin.size()] == '/');
}

const json* member(const invoke_call& c, const char* key) {
  auto* v = std::get_if<json>(&c.payload);
  if (!v || !v->is_object()) return nullptr;
  auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

// "plugin:event|<command>": page-side listeners and events from the page.
bool event_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                   std::string_view command, invoke_call& call) {
  const json* ev = member(call, "event");
  if (!ev || !ev->is_string() || ev->get_ref<const std::string&>().empty()) {
    call.reject("invalid args `event` for command `" + std::string(command) +
                "`: command " + std::string(command) + " missing required key event");
    return true;
  }
  const std::string& name = ev->get_ref<const std::string&>();
  if (command == "listen") {
    const json* h = member(call, "handler");
    if (!h || !h->is_number_unsigned()) {
      call.reject("invalid args `handler` for command `listen`: command listen missing "
                  "required key handler");
      return true;
    }
    listener_id id = s->next_listener++;
    {
      std::lock_guard lock(s->mu);
      s->page_listeners.push_back({id, w->label, name, h->get<std::uint64_t>()});
    }
    call.resolve(id);
    return true;
  }
  if (command == "unlisten") {
    const json* id = member(call, "eventId");
    if (id && id->is_number_unsigned()) {
      auto n = id->get<std::uint64_t>();
      std::lock_guard lock(s->mu);
      std::erase_if(s->page_listeners, [&](const page_listener& l) {
        return l.id == n && l.window_label == w->label;
      });
    }
    call.resolve(nullptr);
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    const json* p = member(call, "payload");
    app_handle(s).emit(name, p ? *p : json(nullptr));
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace

void dispatch_page_message(const std::shared_ptr<app_state>& s,
                           const std::shared_ptr<window_state>& w, page_message msg) {
  invoke_call call;
  call.command = std::move(msg.command);
  call.payload = std::move(msg.payload);
  call.caller = window(w);
  call.webview_label = w->label;
  call.page_url = std::move(msg.page_url);
  call.respond = std::move(msg.reply);

  page_origin origin{is_local_page(call.page_url), call.page_url};
  const auto& auth = s->ctx.authority;
  bool is_plugin = call.command.starts_with(plugin_prefix);
  bool tested = is_plugin || auth.has_app_manifest;
  if (tested &&
      !authority_allows(auth, call.command, w->label, call.webview_label, origin)) {
    call.reject("Command " + call.command + " not allowed by ACL");
    return;
  }

  if (is_plugin) {
    std::string_view rest = std::string_view(call.command).substr(plugin_prefix.size());
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      std::string_view group = rest.substr(0, bar);
      std::string command(rest.substr(bar + 1));
      if (group == "event" && event_command(s, w, command, call)) return;
      if (group == "window" && command == "set_badge_count") return set_badge_count_command(w, call);
      for (auto& f : s->facilities)
        if (f.name == group && f.on_command && f.on_command(command, call)) return;
    }
  } else if (s->invoke && s->invoke(call)) {
    return;
  }
  call.reject("Command " + call.command + " not found");
}

}  // namespace webshell
