#pragma once
// A tray icon on GTK: a StatusNotifierItem through libayatana-appindicator, with its menu
// exported over D-Bus. Without a StatusNotifier host on the session bus the library falls
// back to an XEmbed status icon, which stays unseen where nothing shows those either.
#include <memory>

#include "platform/shell/backend.h"
#include "platform/shell/gtk/menu_widgets.h"

namespace webshell::gtk {

result<std::unique_ptr<native_tray>> make_tray(const tray_config& cfg,
                                               std::weak_ptr<menu_actions> actions);

// The icon as a symbolic SVG: one rectangle per run of opaque pixels in a row, filled in the
// neutral grey of symbolic icons, which GTK-based panels repaint in their foreground colour.
std::string symbolic_svg(const rgba_image& icon);

}  // namespace webshell::gtk
