#pragma once
// Foundation as far as the program uses it: strings, URLs, arrays, dates, and the Apple-event
// manager with its descriptors. The classes answer their messages through the object
// runtime; the functions below are the platform's own side (making values, delivering events).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/macos/objc/runtime.h"

namespace foundation {

using objc::Class;
using objc::id;
using objc::NSUInteger;
using NSTimeInterval = double;
using FourCharCode = std::uint32_t;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;
using AEKeyword = FourCharCode;

constexpr FourCharCode four_char_code(const char (&c)[5]) {
  return (FourCharCode(std::uint8_t(c[0])) << 24) | (FourCharCode(std::uint8_t(c[1])) << 16) |
         (FourCharCode(std::uint8_t(c[2])) << 8) | FourCharCode(std::uint8_t(c[3]));
}

// The URL event: class and ID 'GURL', the link as its direct object '----'.
inline constexpr AEEventClass kInternetEventClass = four_char_code("GURL");
inline constexpr AEEventID kAEGetURL = four_char_code("GURL");
inline constexpr AEKeyword keyDirectObject = four_char_code("----");

// NSString: +stringWithUTF8String:, -UTF8String, -isEqualToString:. The bytes are kept as
// given: a string the platform makes from outside text may hold ill-formed UTF-8, which
// -UTF8String hands on unchanged.
Class string_class();
// An autoreleased string of the bytes (up to the first NUL when read through -UTF8String).
id make_string(std::string_view bytes);
// The bytes of a string object; none for nil or a non-string.
std::optional<std::string> string_bytes(id obj);

// The run-loop mode that the event pump waits in (a string constant).
id default_run_loop_mode();
inline id kCFRunLoopDefaultMode() { return default_run_loop_mode(); }

// NSURL: +URLWithString: (nil unless the text is an absolute URL), -absoluteString (the URL's
// standard serialisation).
Class url_class();
id make_url(std::string_view text);

// NSArray: -count, -objectAtIndex: (an index past the end stops the process, as the range
// exception does). The array holds a reference to each element; nil elements stay nil.
Class array_class();
id make_array(const std::vector<id>& elements);

// NSDate: +dateWithTimeIntervalSinceNow:, -timeIntervalSinceNow.
Class date_class();
// The moment the date stands for; the distant past for nil or a non-date.
std::chrono::steady_clock::time_point date_moment(id date);

// NSAppleEventDescriptor: -paramDescriptorForKeyword:, -stringValue, -eventClass, -eventID.
Class descriptor_class();
// A descriptor holding text (its -stringValue), autoreleased.
id make_text_descriptor(std::string_view text);
// An Apple event of the class and ID, with the parameters (each kept by reference),
// autoreleased; `string_value` is the event's own string value, if any.
id make_apple_event(AEEventClass event_class, AEEventID event_id,
                    const std::vector<std::pair<AEKeyword, id>>& params,
                    std::optional<std::string> string_value = std::nullopt);
// The URL event for a link: 'GURL'/'GURL' with the link as its direct object.
id make_url_event(std::string_view link);

// NSAppleEventManager: +sharedAppleEventManager,
// -setEventHandler:andSelector:forEventClass:andEventID:, -currentAppleEvent.
Class event_manager_class();
// Hands the event to the handler installed for its class and ID, on the calling thread, with
// the event as -currentAppleEvent while the handler runs. False when no handler is installed.
bool dispatch_apple_event(id event);

}  // namespace foundation
