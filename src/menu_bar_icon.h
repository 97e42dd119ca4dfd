#pragma once
// The tray's ring icon: a 44 x 44 template image drawn from the measurements of the built-in
// ring artwork.
#include <optional>

#include "platform/shell/context.h"

namespace drelk {

inline constexpr int MENU_BAR_ICON_SIZE = 44;

// Measures the artwork and draws the icon. Stops the process ("menu bar ring …") when the
// built-in artwork cannot be decoded.
webshell::rgba_image menu_bar_icon();

// The icon of any artwork: fully transparent when no pixel has alpha 128 or more.
webshell::rgba_image menu_bar_icon_from(const webshell::rgba_image& artwork);
// Its two halves: the inner radius the artwork's proportions give (none without an opaque
// pixel), and the ring of that inner radius with the fixed outer radius.
std::optional<float> ring_inner_radius(const webshell::rgba_image& artwork);
webshell::rgba_image draw_ring_icon(float r_in);

}  // namespace drelk
