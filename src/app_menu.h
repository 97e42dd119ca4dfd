#pragma once
// The application menu: the application submenu, "File", "Edit" and "Window". Its seven
// custom items reach the page as "desktop://shortcut" events naming an action.
#include <string>

#include "platform/shell/shell.h"

namespace drelk {

// Builds the menu and makes it the application's menu; any error of the shell ends the step.
webshell::status build_app_menu(const webshell::app_handle& app);

// The menu listener: turns one of the seven custom ids into its shortcut event; every other
// id, the tray's included, is ignored.
void handle_menu(const webshell::app_handle& app, const std::string& id);
// Emits "desktop://shortcut" with {"action": action}; a failure to emit is dropped.
void emit_shortcut(const webshell::app_handle& app, const std::string& action);

}  // namespace drelk
