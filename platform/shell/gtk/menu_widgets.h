#pragma once
// GTK menus from the shell's menu model, shared by the application menu and the tray menus.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell/menu.h"

namespace webshell::gtk {

// What a chosen item does: custom items report their id, standard items act.
struct menu_actions {
  std::function<void(const std::string& id)> custom;
  std::function<void(standard_item role)> standard;
};

// A GtkMenu of the items (submenus included), every item shown; a floating reference.
GtkWidget* menu_widget(const std::vector<menu_item>& items, const std::weak_ptr<menu_actions>& actions);
// One item as a GtkMenuItem; a floating reference.
GtkWidget* menu_item_widget(const menu_item& item, const std::weak_ptr<menu_actions>& actions);

// The GDK key of a shortcut's key, or 0 when it has none.
guint keyval_of(const accelerator& a);
GdkModifierType modifiers_of(const accelerator& a);
// The shortcut a key press makes, read from the key without its Shift level so that
// Ctrl+Shift+N is "n" with Shift; none for a bare modifier key.
std::optional<accelerator> accelerator_of(const GdkEventKey* ev);

}  // namespace webshell::gtk
