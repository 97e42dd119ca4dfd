/*
 * Gathers every selector this module sends into one struct, built on the first call to sel() as a
 * function-local static, whose initialisation C++ makes thread-safe, so each name is registered
 * once per process. four_cc packs a four-character code into 32 bits with the first character in
 * the top byte.
 */
#pragma once
// The selectors and classes this module sends to, each looked up once.
#include "platform/macos/objc/runtime.h"

namespace drelk::macos_auth {

struct selectors {
  // Both the method added to the handler class and the selector given to the event manager use
  // this value, so the two always agree.
  SEL handle_get_url = objc::sel_registerName("handleGetURLEvent:withReplyEvent:");
  SEL open_urls = objc::sel_registerName("application:openURLs:");
  SEL did_finish_launching = objc::sel_registerName("applicationDidFinishLaunching:");
  SEL new_ = objc::sel_registerName("new");
  SEL shared_event_manager = objc::sel_registerName("sharedAppleEventManager");
  SEL set_event_handler = objc::sel_registerName("setEventHandler:andSelector:forEventClass:andEventID:");
  SEL current_apple_event = objc::sel_registerName("currentAppleEvent");
  SEL param_for_keyword = objc::sel_registerName("paramDescriptorForKeyword:");
  SEL string_value = objc::sel_registerName("stringValue");
  SEL count = objc::sel_registerName("count");
  SEL object_at_index = objc::sel_registerName("objectAtIndex:");
  SEL absolute_string = objc::sel_registerName("absoluteString");
  SEL utf8_string = objc::sel_registerName("UTF8String");
  SEL date_since_now = objc::sel_registerName("dateWithTimeIntervalSinceNow:");
  SEL shared_application = objc::sel_registerName("sharedApplication");
  SEL set_delegate = objc::sel_registerName("setDelegate:");
  SEL finish_launching = objc::sel_registerName("finishLaunching");
  SEL next_event = objc::sel_registerName("nextEventMatchingMask:untilDate:inMode:dequeue:");
  SEL send_event = objc::sel_registerName("sendEvent:");
};

// Every caller gets a reference to the same object, which lives until the process ends.
inline const selectors& sel() {
  static const selectors s;
  return s;
}

// Four-character codes of the URL event.
constexpr std::uint32_t four_cc(const char (&c)[5]) {
  // Each character goes through uint8_t first, so a byte above 127 cannot sign-extend into the
  // higher bits.
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t URL_EVENT_CLASS = four_cc("GURL");
inline constexpr std::uint32_t URL_EVENT_ID = four_cc("GURL");
// The keyword of the event's direct object, which url_from_descriptor reads before the event's own
// string value.
inline constexpr std::uint32_t DIRECT_OBJECT = four_cc("----");

}  // namespace drelk::macos_auth
