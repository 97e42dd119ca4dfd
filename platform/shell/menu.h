#pragma once
// Menus of the shell: the application menu and the tray menus are trees of items built here
// and realised by the backend. A click on a custom item reaches the application-wide menu
// listeners with the item's id; standard items act by themselves.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/status.h"

namespace webshell {

// A keyboard shortcut in the shortcut notation: modifiers, then one key, joined by "+"
// ("CmdOrCtrl+Shift+N", "CmdOrCtrl+,"). CmdOrCtrl (CommandOrControl) is Ctrl on this
// platform; Cmd (Command, Super, Meta) is the Super key; Option is Alt.
struct accelerator {
  bool ctrl = false, shift = false, alt = false, super = false;
  // The key: one lower-case ASCII letter or digit, one ASCII punctuation character, or a
  // named key ("F1".."F24", "Enter", "Tab", "Space", "Backspace", "Delete", "Escape",
  // "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "Insert").
  std::string key;
  std::string text;  // as written

  bool operator==(const accelerator& o) const {
    return ctrl == o.ctrl && shift == o.shift && alt == o.alt && super == o.super && key == o.key;
  }
};

// Fails with a text naming the shortcut and what is wrong with it.
result<accelerator> parse_accelerator(std::string_view text);

// Items the platform carries out by itself.
enum class standard_item {
  about, hide, hide_others, show_all, quit,
  undo, redo, cut, copy, paste, select_all,
  minimize,
};

// What the About dialog shows beside the name; empty members are left out.
struct about_details {
  std::string name, version, comments, copyright, website;
};

struct menu_item {
  enum class kind { custom, standard, separator, submenu };
  kind type = kind::custom;
  // The custom item's own id; for standard items and separators the shell's.
  std::string id;
  // A standard item's label is empty unless it was given one: the platform's then applies.
  std::string label;
  bool enabled = true;
  std::optional<accelerator> shortcut;
  standard_item role = standard_item::about;
  std::optional<about_details> about;
  std::vector<menu_item> items;  // a submenu's items, in order
};

struct menu {
  std::vector<menu_item> items;
};

// Building blocks; each gives the item or the shell's error.
result<menu_item> custom_item(std::string id, std::string label, bool enabled,
                              std::optional<std::string_view> shortcut);
result<menu_item> standard_menu_item(standard_item role,
                                     std::optional<std::string> label = std::nullopt,
                                     std::optional<about_details> about = std::nullopt);
result<menu_item> separator_item();
result<menu_item> submenu(std::string title, bool enabled, std::vector<menu_item> items);
result<menu> make_menu(std::vector<menu_item> items);

// The platform's label of a standard item ("About", "Quit", "Select All" ...).
std::string_view standard_label(standard_item role);
// The platform's shortcut of a standard item, if it has one.
std::optional<accelerator> standard_shortcut(standard_item role);

}  // namespace webshell
