// The headless backend's menus, tray icons and badge: recorded for the tests, with clicks
// and key presses delivered as the real backend delivers them.
#include "platform/shell/headless/headless.h"

namespace webshell::headless {

namespace {

// Stores each menu it is given in the shared tray_record. fail_next_ refers to the backend's map,
// so the backend has to outlive the tray.
class tray : public native_tray {
 public:
  tray(std::shared_ptr<tray_record> r, std::map<std::string, std::string>& fail_next)
      : r_(std::move(r)), fail_next_(fail_next) {}

  status set_menu(const menu& m) override {
    // The call is counted even when an injected failure is returned.
    ++r_->set_menu_calls;
    if (auto it = fail_next_.find("tray_set_menu"); it != fail_next_.end()) {
      auto text = it->second;
      fail_next_.erase(it);
      return failure(text);
    }
    r_->menu = m;
    return status::success();
  }

 private:
  std::shared_ptr<tray_record> r_;
  std::map<std::string, std::string>& fail_next_;
};

// Takes an injected failure out of the map, so it applies to one call only.
std::optional<std::string> take(std::map<std::string, std::string>& fail_next,
                                const std::string& op) {
  auto it = fail_next.find(op);
  if (it == fail_next.end()) return std::nullopt;
  auto text = it->second;
  fail_next.erase(it);
  return text;
}

// The enabled custom item with the id, looked for through the submenus.
const menu_item* find_item(const std::vector<menu_item>& items,
                           const std::function<bool(const menu_item&)>& match) {
  // A depth-first search that gives the first match in item order. A disabled submenu hides its
  // whole subtree, and separators and standard items never match.
  for (const auto& i : items) {
    if (i.type == menu_item::kind::submenu) {
      if (!i.enabled) continue;
      if (auto* found = find_item(i.items, match)) return found;
    } else if (i.type == menu_item::kind::custom && i.enabled && match(i)) {
      return &i;
    }
  }
  return nullptr;
}

}  // namespace

status backend::set_app_menu(const menu& m) {
  if (auto f = take(fail_next, "set_app_menu")) return failure(*f);
  app_menu = m;
  return status::success();
}

result<std::unique_ptr<native_tray>> backend::create_tray(const tray_config& cfg) {
  if (auto f = take(fail_next, "create_tray")) return failure(*f);
  auto r = std::make_shared<tray_record>();
  r->config = cfg;
  // A tray with an id already in use replaces the map entry. The earlier tray object keeps writing
  // to its own record.
  trays[cfg.id] = r;
  return std::unique_ptr<native_tray>(std::make_unique<tray>(r, fail_next));
}

status backend::set_badge_count(const std::string& desktop_entry,
                                std::optional<std::uint64_t> count) {
  // Counted before any injected failure is taken.
  ++badge_calls;
  if (auto f = take(fail_next, "set_badge_count")) return failure(*f);
  badge_entry = desktop_entry;
  badge = count;
  return status::success();
}

bool harness::click_app_menu(const std::string& id) {
  if (!b_.app_menu) return false;
  // A menu event is reported only for an enabled custom item that can be reached through enabled
  // submenus.
  if (!find_item(b_.app_menu->items, [&](const menu_item& i) { return i.id == id; })) return false;
  b_.report_menu_event(id);
  return true;
}

bool harness::click_tray_item(const std::string& tray_id, const std::string& id) {
  auto it = b_.trays.find(tray_id);
  if (it == b_.trays.end() || !it->second->menu) return false;
  if (!find_item(it->second->menu->items, [&](const menu_item& i) { return i.id == id; }))
    return false;
  b_.report_menu_event(id);
  return true;
}

bool harness::press_shortcut(const std::string& keys) {
  // An unparsable shortcut gives false. operator== compares the modifiers and the key but not the
  // written text, so different spellings that parse to the same accelerator match.
  auto pressed = parse_accelerator(keys);
  if (!pressed || !b_.app_menu) return false;
  auto* item = find_item(b_.app_menu->items, [&](const menu_item& i) {
    return i.shortcut && *i.shortcut == pressed.value();
  });
  if (!item) return false;
  b_.report_menu_event(item->id);
  return true;
}

// Reports the id without checking it against any menu.
void harness::menu_event(const std::string& id) { b_.report_menu_event(id); }

}  // namespace webshell::headless
