/*
 * Event accessors that answer null and the origin for a null event.
 */
#include "platform/macos/appkit/event.h"

namespace appkit {

ns_window event_window(const ns_event& e) { return e ? e->window() : nullptr; }
ns_point location_in_window(const ns_event& e) { return e ? e->location_in_window() : ns_point{}; }

}  // namespace appkit
