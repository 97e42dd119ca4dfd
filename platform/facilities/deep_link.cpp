#include "platform/facilities/deep_link.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/macos/appkit/application.h"
#include "platform/macos/foundation/foundation.h"
#include "platform/url/url.h"

namespace deep_link {

namespace {

using objc::id;
using objc::SEL;

struct facility_state {
  std::mutex mu;
  std::vector<std::string> schemes;
  std::optional<std::vector<std::string>> current;
  webshell::app_handle app;
};

facility_state& state() {
  static facility_state s;
  return s;
}

std::vector<std::string> schemes_of(const webshell::json& settings) {
  std::vector<std::string> out;
  const auto* desktop = settings.is_object() && settings.contains("desktop") ? &settings["desktop"] : nullptr;
  if (!desktop || !desktop->is_object() || !desktop->contains("schemes")) return out;
  const auto& list = (*desktop)["schemes"];
  if (!list.is_array()) return out;
  for (const auto& s : list)
    if (s.is_string()) out.push_back(s.get<std::string>());
  return out;
}

// The links of the configured schemes, in their standard serialisation.
std::vector<std::string> ours(const std::vector<std::string>& links) {
  auto& s = state();
  std::vector<std::string> schemes;
  {
    std::lock_guard lock(s.mu);
    schemes = s.schemes;
  }
  std::vector<std::string> out;
  for (const auto& l : links) {
    auto parsed = whatwg::parse(l);
    if (!parsed.value) continue;
    for (const auto& scheme : schemes)
      if (parsed.value->scheme == scheme) out.push_back(whatwg::href(*parsed.value));
  }
  return out;
}

// Makes the links current and tells every listener, from the loop (so that listeners that the
// program registers while it is being set up hear the launch's links too).
void opened(std::vector<std::string> links) {
  if (links.empty()) return;
  auto& s = state();
  webshell::app_handle app;
  {
    std::lock_guard lock(s.mu);
    s.current = links;
    app = s.app;
  }
  webshell::json payload = links;
  (void)app.post([app, payload] { (void)app.emit(new_url_event, payload); });
}

void handle_get_url(id, SEL, id event, id) {
  static SEL param = objc::sel_registerName("paramDescriptorForKeyword:");
  static SEL string_value = objc::sel_registerName("stringValue");
  id direct = objc::msg_send<id>(event, param, foundation::keyDirectObject);
  auto text = foundation::string_bytes(objc::msg_send<id>(direct, string_value));
  if (text) opened(ours({*text}));
}

// The facility's own URL-event handler, until the program installs one.
void install_handler() {
  objc::Class cls = objc::objc_allocateClassPair(objc::objc_getClass("NSObject"), "WebShellDeepLinkHandler", 0);
  if (!cls) return;
  SEL sel = objc::sel_registerName("handleGetURLEvent:withReplyEvent:");
  if (!objc::class_addMethod(cls, sel, objc::as_imp(handle_get_url), "v@:@@")) return;
  objc::objc_registerClassPair(cls);
  // The event manager does not own its handlers: this one is kept for the process's life,
  // also after the program puts its own handler in its place.
  static id handler = nullptr;
  handler = objc::msg_send<id>(cls, objc::sel_registerName("new"));
  id manager = objc::msg_send<id>(objc::objc_getClass("NSAppleEventManager"),
                                  objc::sel_registerName("sharedAppleEventManager"));
  objc::msg_send<void>(manager, objc::sel_registerName("setEventHandler:andSelector:forEventClass:andEventID:"),
                       handler, sel, foundation::kInternetEventClass, foundation::kAEGetURL);
}

}  // namespace

webshell::facility make_facility() {
  webshell::facility f;
  f.name = "deep-link";
  f.on_setup = [](webshell::app_handle& app) {
    auto& s = state();
    {
      std::lock_guard lock(s.mu);
      const auto& all = app.config().facility_settings;
      s.schemes = all.is_object() && all.contains("deep-link") ? schemes_of(all["deep-link"]) : std::vector<std::string>{};
      s.app = app;
    }
    install_handler();
    opened(ours(appkit::take_launch_urls()));
    // Links that the desktop hands over from now on come through the shell's loop.
    appkit::attach_main_loop([app](std::function<void()> task) { return app.post(std::move(task)).ok(); });
  };
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    if (command != "get_current") return false;
    auto& s = state();
    std::lock_guard lock(s.mu);
    call.resolve(s.current ? webshell::json(*s.current) : webshell::json(nullptr));
    return true;
  };
  return f;
}

}  // namespace deep_link
