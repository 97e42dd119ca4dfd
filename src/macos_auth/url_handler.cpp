// The class DrelkGetUrlHandler, its one instance, and reading links out of the objects that
// the platform hands it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/text/utf8.h"
#include "src/macos_auth/macos_auth.h"
#include "src/macos_auth/selectors.h"

namespace drelk::macos_auth {

// Stays null when any step before the instance's creation fails; it is set before the event
// handler is installed.
std::atomic<objc::objc_object*> HANDLER{nullptr};

namespace {

// call_once counts an early return as done, so a failed setup is never tried again.
std::once_flag ONCE;

// The platform calls these directly: nothing may be thrown back into it.
template <class F>
void without_throwing(const char* what, F&& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "drelk: fatal error in %s: %s\n", what, e.what());
    // Aborting rather than returning keeps any exception from unwinding through the runtime's
    // frames.
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "drelk: fatal error in %s\n", what);
    std::abort();
  }
}

void create_and_install() {
  const auto& s = sel();
  // The runtime returns nil when a class of this name already exists, and then nothing is
  // installed.
  objc::Class cls = objc::objc_allocateClassPair(objc::objc_getClass("NSObject"), "DrelkGetUrlHandler", 0);
  if (!cls) return;
  // In the type encodings, "v" is a void return, "@:" stands for self and _cmd, and each further
  // "@" is one object argument.
  if (!objc::class_addMethod(cls, s.handle_get_url, objc::as_imp(handle_get_url), "v@:@@")) return;
  bool open_ok = objc::class_addMethod(cls, s.open_urls, objc::as_imp(handle_open_urls), "v@:@@");
  bool finish_ok =
      objc::class_addMethod(cls, s.did_finish_launching, objc::as_imp(handle_did_finish_launching), "v@:@");
  // A class missing one of its methods is never registered, so no instance of it exists.
  if (!open_ok || !finish_ok) return;
  objc::objc_registerClassPair(cls);
  id instance = objc::msg_send<id>(cls, s.new_);
  if (!instance) return;
  // The release store pairs with acquire loads, so a reader that sees the pointer also sees the
  // finished instance.
  HANDLER.store(instance, std::memory_order_release);
  id manager = objc::msg_send<id>(objc::objc_getClass("NSAppleEventManager"), s.shared_event_manager);
  if (!manager) return;
  // From here on, the manager sends every 'GURL'/'GURL' event to handle_get_url on this instance.
  objc::msg_send<void>(manager, s.set_event_handler, instance, s.handle_get_url, URL_EVENT_CLASS, URL_EVENT_ID);
}

}  // namespace

void ensure_handler() { std::call_once(ONCE, create_and_install); }

std::optional<std::string> nsstring(id string) {
  if (!string) return std::nullopt;
  const char* bytes = objc::msg_send<const char*>(string, sel().utf8_string);
  if (!bytes) return std::nullopt;
  // A null UTF8String result gives none, like a nil string.
  return utf8::replace_invalid(bytes);
}

std::optional<std::string> url_from_descriptor(id descriptor) {
  const auto& s = sel();
  // For example, when the direct object's string value is nil, the event's own string value is
  // used.
  id direct = objc::msg_send<id>(descriptor, s.param_for_keyword, DIRECT_OBJECT);
  if (direct) {
    if (auto text = nsstring(objc::msg_send<id>(direct, s.string_value))) return text;
  }
  return nsstring(objc::msg_send<id>(descriptor, s.string_value));
}

void handle_get_url(id, SEL, id event, id) {
  without_throwing("handleGetURLEvent:withReplyEvent:", [&] {
    if (!event) return;
    auto link = url_from_descriptor(event);
    if (link) store_auth_url(std::move(*link));
  });
}

void handle_open_urls(id, SEL, id, id urls) {
  without_throwing("application:openURLs:", [&] {
    if (!urls) return;
    const auto& s = sel();
    auto n = objc::msg_send<objc::NSUInteger>(urls, s.count);
    for (objc::NSUInteger i = 0; i < n; ++i) {
      // Nil elements are skipped; the others are stored in array order, so under store_auth_url's
      // latest-wins rule the last recognised one is kept.
      id url = objc::msg_send<id>(urls, s.object_at_index, i);
      if (!url) continue;
      auto text = nsstring(objc::msg_send<id>(url, s.absolute_string));
      if (text) store_auth_url(std::move(*text));
    }
  });
}

void handle_did_finish_launching(id, SEL, id) {}

}  // namespace drelk::macos_auth
