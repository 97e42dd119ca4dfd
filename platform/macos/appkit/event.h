#pragma once
// Mouse events as the local monitors see them: their type, their window and their place in
// window coordinates (origin at the bottom left).
#include <cstdint>
#include <memory>

#include "platform/macos/appkit/geometry.h"
#include "platform/macos/appkit/window.h"

namespace appkit {

// The event types the windows here report, by their numbers.
enum class event_type : unsigned { left_mouse_down = 1, left_mouse_up = 2, left_mouse_dragged = 6 };

// A set of event types: bit n stands for type n.
using event_mask = std::uint64_t;
inline constexpr event_mask left_mouse_down_mask = event_mask{1} << 1;     // 2
inline constexpr event_mask left_mouse_up_mask = event_mask{1} << 2;       // 4
inline constexpr event_mask left_mouse_dragged_mask = event_mask{1} << 6;  // 0x40

inline constexpr event_mask mask_of(event_type t) {
  return event_mask{1} << static_cast<unsigned>(t);
}

class event_object {
 public:
  virtual ~event_object() = default;
  virtual event_type type() const = 0;
  virtual ns_window window() const = 0;
  virtual ns_point location_in_window() const = 0;
};

// Null events answer null and the origin.
ns_window event_window(const ns_event& e);
ns_point location_in_window(const ns_event& e);

}  // namespace appkit
