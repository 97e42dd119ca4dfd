#pragma once
// The application menu on GTK: a menu bar over the top of every window's page, hidden until
// the user presses and releases Alt alone (or F10), and the menu's shortcuts, which work
// whether the bar shows or not, with the page focused. Standard items act on the window the
// user works in.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/shell/context.h"
#include "platform/shell/gtk/menu_widgets.h"
#include "platform/shell/menu.h"
#include "platform/shell/status.h"

namespace webshell::gtk {

class app_menu_bar : public std::enable_shared_from_this<app_menu_bar> {
 public:
  // `report` hands a custom item's id to the menu listeners; `quit` is the orderly exit.
  app_menu_bar(std::function<void(const std::string&)> report, std::function<void()> quit);
  ~app_menu_bar();
  app_menu_bar(const app_menu_bar&) = delete;
  app_menu_bar& operator=(const app_menu_bar&) = delete;

  void set_package(const package_info& p) { package_ = p; }
  // Realises the menu on every window, and on windows attached later.
  status set_menu(const menu& m);
  // Wraps the window's content so the bar can lie over it, and takes its key presses.
  void attach(GtkWindow* window, WebKitWebView* view);
  // What tray menus' standard items do too.
  const std::shared_ptr<menu_actions>& actions() const { return actions_; }

 private:
  struct host {
    GtkWindow* window;
    WebKitWebView* view;
    GtkWidget* bar = nullptr;  // in the overlay; replaced with the menu
    GtkWidget* overlay = nullptr;
    bool alt_alone = false;
  };

  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static void on_bar_deactivate(GtkMenuShell*, gpointer self);

  host* host_of(GtkWidget* window);
  void fill(host& h);
  void reveal(host& h);
  void act(standard_item role);
  // The window the user works in: the active one, else the first.
  host* current();
  // The enabled item whose shortcut the key press makes, looked for through enabled
  // submenus; editing shortcuts stay with the page (see the .cpp).
  const menu_item* item_for(const accelerator& a) const;

  std::function<void(const std::string&)> report_;
  std::function<void()> quit_;
  std::shared_ptr<menu_actions> actions_;
  std::optional<menu> menu_;
  std::vector<std::unique_ptr<host>> hosts_;
  package_info package_;
};

}  // namespace webshell::gtk
