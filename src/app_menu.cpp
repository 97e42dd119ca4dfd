/*
 * Builds the application menu from tables of entries and sends menu clicks back to the page. Each
 * submenu is a vector of entry values that make_item turns into shell items one at a time, and
 * make_submenu wraps them. build_app_menu chains the submenus and stops at the first shell error,
 * so set_menu is reached only when every item and submenu was created. handle_menu looks up a
 * clicked id in SHORTCUT_ACTIONS and passes its action name to emit_shortcut, which sends it to
 * the page as an event.
 */
#include "src/app_menu.h"

#include <string_view>
#include <vector>

namespace drelk {

namespace {

using webshell::menu_item;
using webshell::result;
using webshell::standard_item;

// Pairs a menu item id with the action text the page receives. The id must match the one given to
// custom() below, or clicks on that item do nothing.
struct shortcut_action {
  std::string_view id, action;
};

// The only ids handle_menu acts on.
constexpr shortcut_action SHORTCUT_ACTIONS[] = {
    {"file-new", "new-file"},          {"file-new-folder", "new-folder"},
    {"file-new-message", "new-message"}, {"file-new-tab", "new-tab"},
    {"file-close-tab", "close-center-tab"}, {"file-reload", "reload"},
    {"app-settings", "settings"},
};

// One entry of a submenu, created in table order.
struct entry {
  // kind decides which fields make_item reads: custom reads id, label and shortcut, standard reads
  // only role, and separator reads none.
  enum { custom, standard, separator } kind;
  const char* id = nullptr;
  const char* label = nullptr;
  const char* shortcut = nullptr;
  // Read only for standard entries; about is just the value the other kinds carry.
  standard_item role = standard_item::about;
};

entry custom(const char* id, const char* label, const char* shortcut) {
  return {entry::custom, id, label, shortcut};
}
entry standard(standard_item role) { return {entry::standard, nullptr, nullptr, nullptr, role}; }
// Aggregate initialisation sets only kind, so the pointers stay null and role keeps its default.
entry separator() { return {entry::separator}; }

// A separator leaves the switch and reaches the final return, as does any kind value outside the
// enum.
result<menu_item> make_item(const entry& e) {
  switch (e.kind) {
    case entry::custom: return webshell::custom_item(e.id, e.label, true, e.shortcut);
    case entry::standard: return webshell::standard_menu_item(e.role);
    case entry::separator: break;
  }
  return webshell::separator_item();
}

// Items are converted in table order, and the first item that fails ends the list with its error,
// so a submenu is never built with items missing.
result<std::vector<menu_item>> make_items(const std::vector<entry>& entries) {
  std::vector<menu_item> items;
  for (const auto& e : entries) {
    auto item = make_item(e);
    if (!item) return item.take_error();
    items.push_back(std::move(item.value()));
  }
  return items;
}

// first, when given, goes ahead of every table entry. The application submenu uses it for its
// About item, which carries a label that standard entries do not pass.
result<menu_item> make_submenu(std::string title, const std::vector<entry>& entries,
                               std::optional<menu_item> first = std::nullopt) {
  auto items = make_items(entries);
  if (!items) return items.take_error();
  if (first) items.value().insert(items.value().begin(), std::move(*first));
  return webshell::submenu(std::move(title), true, std::move(items.value()));
}

}  // namespace

webshell::status build_app_menu(const webshell::app_handle& app) {
  const std::string name = app.package().name;

  // The About item is labelled with the name itself and opens the platform's own panel.
  auto about = webshell::standard_menu_item(standard_item::about, name);
  if (!about) return about.take_error();
  // The resulting order is About, Settings…, separator, Hide, Hide Others, Show All, separator,
  // Quit.
  auto app_submenu = make_submenu(name,
                                  {custom("app-settings", "Settings\u2026", "CmdOrCtrl+,"),
                                   separator(), standard(standard_item::hide),
                                   standard(standard_item::hide_others),
                                   standard(standard_item::show_all), separator(),
                                   standard(standard_item::quit)},
                                  std::move(about.value()));
  if (!app_submenu) return app_submenu.take_error();

  auto file = make_submenu("File", {custom("file-new", "New File", "CmdOrCtrl+N"),
                                    custom("file-new-folder", "New Folder", "CmdOrCtrl+Shift+N"),
                                    custom("file-new-message", "New Message", "CmdOrCtrl+Shift+M"),
                                    custom("file-new-tab", "New Tab", "CmdOrCtrl+T"),
                                    separator(),
                                    custom("file-close-tab", "Close Tab", "CmdOrCtrl+W"),
                                    custom("file-reload", "Reload", "CmdOrCtrl+R")});
  if (!file) return file.take_error();

  auto edit = make_submenu("Edit", {standard(standard_item::undo), standard(standard_item::redo),
                                    separator(), standard(standard_item::cut),
                                    standard(standard_item::copy), standard(standard_item::paste),
                                    standard(standard_item::select_all)});
  if (!edit) return edit.take_error();

  auto window = make_submenu("Window", {standard(standard_item::minimize)});
  if (!window) return window.take_error();

  // The submenus appear in this order: application, File, Edit, Window.
  auto menu = webshell::make_menu({std::move(app_submenu.value()), std::move(file.value()),
                                   std::move(edit.value()), std::move(window.value())});
  if (!menu) return menu.take_error();
  return app.set_menu(std::move(menu.value()));
}

void handle_menu(const webshell::app_handle& app, const std::string& id) {
  // A linear search over the seven pairs. An id that matches none, such as a tray item's, makes
  // the function return without emitting anything.
  for (const auto& s : SHORTCUT_ACTIONS)
    if (s.id == id) return emit_shortcut(app, std::string(s.action));
}

void emit_shortcut(const webshell::app_handle& app, const std::string& action) {
  (void)app.emit("desktop://shortcut", {{"action", action}});
}

}  // namespace drelk
