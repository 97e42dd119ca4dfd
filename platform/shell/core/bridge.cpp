// The command bridge: every page command passes the command authority, then goes to the
// core's own commands, a facility or the application's handler, and is answered once.
#include <string>

#include "platform/shell/arguments.h"
#include "platform/shell/core/state.h"
#include "platform/shell/json_reader.h"
#include "platform/shell/refusal.h"
#include "platform/url/url.h"

namespace webshell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool is_local_page(std::string_view url) {
  return url.substr(0, asset_origin.size()) == asset_origin &&
         (url.size() == asset_origin.size() || url[asset_origin.size()] == '/');
}

// The page's URL parsed once for all the calls it makes from it; nullptr when it is no URL.
const whatwg::url_record* parsed_page(window_state& w, const std::string& url) {
  if (w.parsed_page_url != url) {
    auto r = whatwg::parse(url);
    w.parsed_page = r.value ? std::optional<whatwg::url_record>(std::move(*r.value)) : std::nullopt;
    w.parsed_page_url = url;
  }
  return w.parsed_page ? &*w.parsed_page : nullptr;
}

// "plugin:event|<command>": page-side listeners and events from the page.
bool event_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                   std::string_view command, invoke_call& call) {
  if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to")
    return false;
  auto ev = arg_text(call, "event");
  if (ev && ev.value().empty())
    ev = failure(refuse_arg(call, "event", invalid_value_reason(json(""), "a non-empty event name")));
  if (!ev) {
    call.reject(ev.error());
    return true;
  }
  const std::string& name = ev.value();
  if (command == "listen") {
    auto h = arg_u64(call, "handler");
    if (!h) {
      call.reject(h.error());
      return true;
    }
    listener_id id = s->next_listener++;
    {
      std::lock_guard lock(s->mu);
      s->page_listeners.push_back({id, w->label, name, h.value()});
    }
    call.resolve(id);
    return true;
  }
  if (command == "unlisten") {
    // An id that names no listener of this window has nothing to undo.
    auto id = arg_u64(call, "eventId");
    if (id) {
      std::lock_guard lock(s->mu);
      std::erase_if(s->page_listeners, [&](const page_listener& l) {
        return l.id == id.value() && l.window_label == w->label;
      });
    }
    call.resolve(nullptr);
    return true;
  }
  // emit, emit_to: the payload is handed on as it came, without a copy.
  json payload;
  if (auto* v = std::get_if<json>(&call.payload); v && v->is_object()) {
    if (auto it = v->find("payload"); it != v->end()) payload = std::move(*it);
  }
  // Like every emit, a failure to reach a listener is not the caller's: the call succeeds.
  (void)app_handle(s).emit(name, std::move(payload));
  call.resolve(nullptr);
  return true;
}

// "plugin:window|<command>": the calling window's own controls.
bool window_command(const std::shared_ptr<window_state>& w, std::string_view command,
                    invoke_call& call) {
  if (command == "start_dragging") {
    // A window move that follows the mouse from the page's current press.
    status st = window(w).start_dragging();
    if (st)
      call.resolve(nullptr);
    else
      call.reject(st.error());
    return true;
  }
  if (command == "set_badge_count") {
    set_badge_count_command(w, call);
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
  call.wide_integers = std::move(msg.wide_integers);

  const auto& auth = s->ctx.authority;
  bool is_plugin = call.command.starts_with(plugin_prefix);
  bool tested = is_plugin || auth.has_app_manifest;
  if (tested) {
    // The URL is lent to the test and handed back, not copied.
    const whatwg::url_record* parsed = parsed_page(*w, call.page_url);
    page_origin origin{is_local_page(call.page_url), std::move(call.page_url), parsed};
    bool allowed = authority_allows(auth, call.command, w->label, call.webview_label, origin);
    call.page_url = std::move(origin.url);
    if (!allowed) {
      call.reject(not_allowed_text(call.command));
      return;
    }
  }
  // Copying, printing or comparing a value recurses: nothing deeper goes on.
  if (auto* v = std::get_if<json>(&call.payload); v && nests_deeper_than(*v, max_json_depth)) {
    call.reject("invalid bridge message: payload " + too_deep_reason());
    return;
  }

  if (is_plugin) {
    std::string_view rest = std::string_view(call.command).substr(plugin_prefix.size());
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      std::string_view group = rest.substr(0, bar);
      std::string command(rest.substr(bar + 1));
      if (group == "event" && event_command(s, w, command, call)) return;
      if (group == "window" && window_command(w, command, call)) return;
      if (core_command(s, w, group, command, call)) return;
      for (auto& f : s->facilities)
        if (f.name == group && f.on_command && f.on_command(command, call)) return;
    }
  } else if (s->invoke && s->invoke(call)) {
    return;
  }
  call.reject(not_found_text(call.command));
}

}  // namespace webshell
