#pragma once
#include <atomic>

namespace drelk {

// Whether the pointer is over the page's drag region, as the page last reported it.
// Written with release order by set_window_drag_hover, read with acquire order by the
// mouse-down handling.
extern std::atomic<bool> DRAG_HOVER;

}  // namespace drelk
