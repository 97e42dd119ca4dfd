#pragma once
// Application-local event monitors: handlers that see the application's events of the types
// in their mask before the events reach their windows' views. A handler gives back the event
// to let it go on, or null to swallow it.
#include <functional>
#include <memory>

#include "platform/macos/appkit/event.h"

namespace appkit {

using monitor_handler = std::function<ns_event(const ns_event&)>;

// Opaque: the monitor stays in force until it is removed (or the process ends).
using monitor = std::shared_ptr<const void>;

// Main thread only, like the events themselves. A null handler or an empty mask adds nothing
// and gives null.
monitor add_local_monitor_for_events_matching_mask(event_mask mask, monitor_handler handler);
void remove_monitor(const monitor& m);

// For the windows that produce events: runs the monitors whose mask has the event's type, in
// the order they were added, each on what the one before let through. Gives the event to
// deliver, or null when a monitor swallowed it. A monitor added or removed by a handler takes
// effect from the next event.
ns_event dispatch_to_local_monitors(ns_event e);

}  // namespace appkit
