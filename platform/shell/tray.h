#pragma once
// Tray icons: a status icon with a menu, registered with the application under its id until
// the process ends.
#include <functional>
#include <memory>
#include <string>

#include "platform/shell/context.h"
#include "platform/shell/menu.h"
#include "platform/shell/status.h"

namespace webshell {

class app_handle;
class tray_state;

struct tray_config {
  std::string id;
  rgba_image icon;
  // Only the icon's alpha counts: the platform draws it in the panel's own foreground.
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::string tooltip;
  std::string title;
};

// A registered tray icon. Copies refer to the same icon.
class tray_icon {
 public:
  tray_icon() = default;
  explicit tray_icon(std::shared_ptr<tray_state> s) : s_(std::move(s)) {}

  const std::string& id() const;
  // Replaces the whole menu; on failure the previous menu stays.
  status set_menu(menu m) const;

  explicit operator bool() const { return static_cast<bool>(s_); }

 private:
  std::shared_ptr<tray_state> s_;
};

using menu_listener = std::function<void(const app_handle&, const std::string& id)>;

class tray_builder {
 public:
  explicit tray_builder(std::string id) { cfg_.id = std::move(id); }
  tray_builder& icon(rgba_image image) {
    cfg_.icon = std::move(image);
    return *this;
  }
  tray_builder& icon_as_template(bool on) {
    cfg_.icon_as_template = on;
    return *this;
  }
  tray_builder& menu_on_left_click(bool on) {
    cfg_.menu_on_left_click = on;
    return *this;
  }
  tray_builder& tooltip(std::string text) {
    cfg_.tooltip = std::move(text);
    return *this;
  }
  tray_builder& title(std::string text) {
    cfg_.title = std::move(text);
    return *this;
  }
  // Registered as an application-wide menu listener when the icon is built.
  tray_builder& on_menu_event(menu_listener fn) {
    listener_ = std::move(fn);
    return *this;
  }

  // Creates the icon (without a menu) and registers it under its id; fails when the id is
  // taken or the platform cannot create it.
  result<tray_icon> build(const app_handle& app);

 private:
  tray_config cfg_;
  menu_listener listener_;
};

}  // namespace webshell
