#pragma once
// NSEvent: the events that the application's queue holds. Events of the desktop that carry
// links (the launch's URLs, links opened later) are application-defined events of this kind.
#include <string>
#include <vector>

#include "platform/macos/objc/runtime.h"

namespace appkit {

using objc::Class;
using objc::id;
using objc::NSUInteger;

using NSEventType = NSUInteger;
inline constexpr NSEventType NSEventTypeApplicationDefined = 15;
inline constexpr NSUInteger NSEventMaskAny = objc::NSUIntegerMax;
constexpr NSUInteger NSEventMaskFromType(NSEventType type) { return NSUInteger(1) << type; }

// NSEvent: -type.
Class ns_event_class();

// An event that opens links (retained: reference count 1, owned by the caller).
id new_url_open_event(std::vector<std::string> links);
NSEventType queued_event_type(id event);
// The links of a URL-open event; empty for any other event.
const std::vector<std::string>* event_links(id event);

}  // namespace appkit
