/*
 * The flag starts false, so no drag is taken before the page reports one.
 */
#include "src/macos_window_drag/hover.h"

namespace drelk {

std::atomic<bool> DRAG_HOVER{false};

}  // namespace drelk
