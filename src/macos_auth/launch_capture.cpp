// Where a received link goes: to the page in the running instance (PRIMARY holds its handle),
// or into CAPTURED_URL in a second launch, which pumps its launch's events to collect it.
#include <utility>

#include "platform/macos/foundation/foundation.h"
#include "src/macos_auth/guarded.h"
#include "src/macos_auth/macos_auth.h"
#include "src/macos_auth/selectors.h"
#include "src/return_links.h"

namespace drelk::macos_auth {

namespace {

// Two locks, never held together.
guarded<std::optional<webshell::app_handle>> PRIMARY;
// Set only when no primary handle is installed; each store overwrites it, so it holds the latest
// return link a second launch received.
guarded<std::optional<std::string>> CAPTURED_URL;

// With the pass length below, the passes bound the wait for a launch link to about 1.5 seconds
// plus the time spent handling events.
constexpr int LAUNCH_PASSES = 30;
constexpr double PASS_SECONDS = 0.05;
constexpr objc::NSUInteger ALL_EVENTS = objc::NSUIntegerMax;

}  // namespace

void install_primary_handler(webshell::app_handle app) {
  PRIMARY.with([&](std::optional<webshell::app_handle>& slot) { slot = std::move(app); });
  ensure_handler();
}

void store_auth_url(std::string link) {
  // Links that desktop_return_kind rejects are dropped before either destination is tried.
  if (!desktop_return_kind(link)) return;
  std::optional<webshell::app_handle> app;
  // The handle is copied out, so forwarding runs after PRIMARY's lock is released and the two
  // locks are never held together.
  PRIMARY.with([&](std::optional<webshell::app_handle>& slot) { app = slot; });
  if (app) {
    std::vector<std::string> one;
    one.push_back(std::move(link));
    forward_auth_urls(*app, std::move(one));
    return;
  }
  CAPTURED_URL.with([&](std::optional<std::string>& slot) { slot = std::move(link); });
}

std::optional<std::string> captured_auth_url() {
  // The Apple event being handled at this moment, if any, is checked before the stored capture;
  // its link counts only when desktop_return_kind accepts it.
  const auto& s = sel();
  id manager = objc::msg_send<id>(objc::objc_getClass("NSAppleEventManager"), s.shared_event_manager);
  if (manager) {
    id current = objc::msg_send<id>(manager, s.current_apple_event);
    if (current) {
      auto text = url_from_descriptor(current);
      if (text && desktop_return_kind(*text)) return text;
    }
  }
  std::optional<std::string> copy;
  CAPTURED_URL.with([&](std::optional<std::string>& slot) { copy = slot; });
  return copy;
}

std::optional<std::string> auth_url_from_launch() {
  if (auto link = captured_auth_url()) return link;
  ensure_handler();
  const auto& s = sel();
  objc::Class app_class = objc::objc_getClass("NSApplication");
  objc::Class date_class = objc::objc_getClass("NSDate");
  {
    objc::autorelease_pool pool;
    id app = objc::msg_send<id>(app_class, s.shared_application);
    if (app) {
      if (id handler = HANDLER.load(std::memory_order_acquire)) objc::msg_send<void>(app, s.set_delegate, handler);
      // finishLaunching is sent once, before the event passes, so the launch's pending events can
      // be delivered during them.
      objc::msg_send<void>(app, s.finish_launching);
    }
  }
  for (int pass = 0; pass < LAUNCH_PASSES; ++pass) {
    objc::autorelease_pool pool;
    id app = objc::msg_send<id>(app_class, s.shared_application);
    if (app) {
      id deadline = objc::msg_send<id>(date_class, s.date_since_now, PASS_SECONDS);
      // Each pass waits up to PASS_SECONDS for one event of any type in the default mode, dequeues
      // it and then dispatches it.
      id event = objc::msg_send<id>(app, s.next_event, ALL_EVENTS, deadline, foundation::kCFRunLoopDefaultMode(), objc::YES);
      if (event) objc::msg_send<void>(app, s.send_event, event);
    }
    // The capture is checked after every pass, so the loop ends as soon as a link arrives.
    if (auto link = captured_auth_url()) return link;
  }
  return std::nullopt;
}

}  // namespace drelk::macos_auth
