/*
 * Builds the tray icon, rebuilds its whole menu from the page's rows, and handles menu clicks. A
 * row's id is "thread:" followed by the teammate id, and handle_tray_menu strips the prefix to
 * tell the page which thread to open. Every rebuild replaces the menu as a whole; no earlier row
 * is kept.
 */
#include "src/tray.h"

#include <string_view>

#include "src/menu_bar_icon.h"
#include "src/window_commands.h"

namespace drelk {

namespace {

constexpr std::string_view THREAD_PREFIX = "thread:";
// A bullet and a space, put before the name of an unread row.
constexpr std::string_view UNREAD_MARK = "\u2022 ";

}  // namespace

webshell::status build_tray(const webshell::app_handle& app) {
  auto tray = webshell::tray_builder(TRAY_ID)
                  .icon(menu_bar_icon())
                  .icon_as_template(true)
                  .menu_on_left_click(true)
                  .on_menu_event(handle_tray_menu)
                  .build(app);
  if (!tray) return tray.take_error();
  return webshell::status::success();
}

webshell::status rebuild_tray(const webshell::app_handle& app,
                              const std::vector<TrayEntry>& entries) {
  // Both fixed items are made before any row, so if either fails the function returns before any
  // row is built.
  auto open = webshell::custom_item("open", "Open app", true, std::nullopt);
  if (!open) return open.take_error();
  auto close = webshell::custom_item("close", "Close app", true, std::nullopt);
  if (!close) return close.take_error();

  std::vector<webshell::menu_item> items;
  items.reserve(entries.size() + 3);
  for (const auto& e : entries) {
    std::string label = e.unread ? std::string(UNREAD_MARK) + e.name : e.name;
    // Two rows with the same teammate id get the same item id.
    auto row = webshell::custom_item(std::string(THREAD_PREFIX) + e.teammateId, std::move(label),
                                     true, std::nullopt);
    if (!row) return row.take_error();
    items.push_back(std::move(row.value()));
  }
  // The separator appears only when there are rows, so an empty list gives a menu of just "Open
  // app" and "Close app".
  if (!entries.empty()) {
    auto sep = webshell::separator_item();
    if (!sep) return sep.take_error();
    items.push_back(std::move(sep.value()));
  }
  items.push_back(std::move(open.value()));
  items.push_back(std::move(close.value()));
  auto menu = webshell::make_menu(std::move(items));
  if (!menu) return menu.take_error();

  auto tray = app.tray_by_id(TRAY_ID);
  // A missing icon is not an error: the built menu is dropped.
  if (!tray) return webshell::status::success();
  return tray->set_menu(std::move(menu.value()));
}

webshell::status sync_tray(const webshell::app_handle& app, const std::vector<TrayEntry>& entries) {
  return rebuild_tray(app, entries);
}

void handle_tray_menu(const webshell::app_handle& app, const std::string& id) {
  if (id == "close") return app.exit(0);
  if (id == "open") {
    (void)window_show(app);
    (void)app.emit("desktop://menu-action", {{"action", "open"}});
    return;
  }
  // Everything after the prefix is passed on as the teammate id, so an id of exactly "thread:"
  // emits an empty teammateId.
  if (id.size() >= THREAD_PREFIX.size() && id.starts_with(THREAD_PREFIX)) {
    (void)window_show(app);
    (void)app.emit("desktop://navigate-thread", {{"teammateId", id.substr(THREAD_PREFIX.size())}});
  }
}

}  // namespace drelk
