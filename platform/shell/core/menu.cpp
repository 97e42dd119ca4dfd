// Menu items and the shortcut notation.
#include <algorithm>
#include <cctype>

#include "platform/shell/core/state.h"

namespace webshell {

namespace {

// Folds ASCII case byte by byte; the cast to unsigned char keeps bytes from 0x80 up out of
// tolower's undefined negative range.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Named keys, by their lower-case spelling, to the name the accelerator keeps.
struct named_key {
  std::string_view spelling, name;
};
// Searched linearly by key_name. "plus" exists because a literal '+' can never reach key_name:
// parse_accelerator splits on every '+'.
constexpr named_key named_keys[] = {
    {"enter", "Enter"},         {"return", "Enter"},     {"tab", "Tab"},
    {"space", "Space"},         {"backspace", "Backspace"}, {"delete", "Delete"},
    {"escape", "Escape"},       {"esc", "Escape"},       {"up", "Up"},
    {"down", "Down"},           {"left", "Left"},        {"right", "Right"},
    {"home", "Home"},           {"end", "End"},          {"pageup", "PageUp"},
    {"pagedown", "PageDown"},   {"insert", "Insert"},    {"plus", "+"},
};

// The key's canonical name, or "" when the text names no key.
std::string key_name(std::string_view part) {
  // A single character is a key when it is a letter or digit, lower-cased ("A" gives "a"), or
  // punctuation, kept as is; a space or a byte from 0x80 up is no key.
  if (part.size() == 1) {
    unsigned char c = static_cast<unsigned char>(part[0]);
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::ispunct(c)) return std::string(part);
    return "";
  }
  std::string l = lower(part);
  for (const auto& k : named_keys)
    if (l == k.spelling) return std::string(k.name);
  // Function keys F1 to F24 only. The length limit of 2 or 3 keeps stoi in range, and the l[1]
  // check refuses a leading zero, so "f05", "f0" and "f25" are no keys.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' &&
      std::all_of(l.begin() + 1, l.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    int n = std::stoi(l.substr(1));
    if (n >= 1 && n <= 24 && l[1] != '0') return "F" + std::to_string(n);
  }
  return "";
}

menu_item standard(standard_item role, std::string id) {
  menu_item m;
  m.type = menu_item::kind::standard;
  m.role = role;
  m.id = std::move(id);
  return m;
}

}  // namespace

// Splits on every '+': all parts but the last must be modifiers and the last is the key.
// "Ctrl+Shift+Z" gives ctrl and shift with key "z". "Ctrl++" splits into "Ctrl", "" and "", so it
// fails on the empty middle part, and a lone "+" fails the same way; "Ctrl+Plus" is the way to get
// key "+". A repeated modifier just sets its flag again. The text is kept verbatim.
result<accelerator> parse_accelerator(std::string_view text) {
  auto bad = [&](const std::string& why) {
    return failure("invalid shortcut \"" + std::string(text) + "\": " + why);
  };
  if (text.empty()) return bad("it is empty");
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  accelerator a;
  a.text = std::string(text);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m.empty()) return bad("an empty part");
    if (m == "cmdorctrl" || m == "commandorcontrol" || m == "cmdorcontrol" ||
        m == "commandorctrl" || m == "ctrl" || m == "control")
      a.ctrl = true;
    else if (m == "shift")
      a.shift = true;
    else if (m == "alt" || m == "option")
      a.alt = true;
    else if (m == "cmd" || m == "command" || m == "super" || m == "meta")
      a.super = true;
    else
      return bad("\"" + std::string(parts[i]) + "\" is not a modifier");
  }
  // parts always holds at least one element, because the loop pushes the remainder before it
  // breaks.
  std::string_view last = parts.back();
  if (last.empty()) return bad("no key after the modifiers");
  a.key = key_name(last);
  if (a.key.empty()) return bad("\"" + std::string(last) + "\" is not a key");
  return a;
}

// Any value outside the listed cases gets an empty label.
std::string_view standard_label(standard_item role) {
  switch (role) {
    case standard_item::about: return "About";
    case standard_item::hide: return "Hide";
    case standard_item::hide_others: return "Hide Others";
    case standard_item::show_all: return "Show All";
    case standard_item::quit: return "Quit";
    case standard_item::undo: return "Undo";
    case standard_item::redo: return "Redo";
    case standard_item::cut: return "Cut";
    case standard_item::copy: return "Copy";
    case standard_item::paste: return "Paste";
    case standard_item::select_all: return "Select All";
    case standard_item::minimize: return "Minimize";
  }
  return "";
}

std::optional<accelerator> standard_shortcut(standard_item role) {
  const char* text = nullptr;
  switch (role) {
    case standard_item::quit: text = "Ctrl+Q"; break;
    case standard_item::undo: text = "Ctrl+Z"; break;
    case standard_item::redo: text = "Ctrl+Shift+Z"; break;
    case standard_item::cut: text = "Ctrl+X"; break;
    case standard_item::copy: text = "Ctrl+C"; break;
    case standard_item::paste: text = "Ctrl+V"; break;
    case standard_item::select_all: text = "Ctrl+A"; break;
    // Hide, Show All and Minimize belong to the window manager's keys here; About has none.
    default: return std::nullopt;
  }
  // Each text above is a valid shortcut, so value() is only reached on a success.
  return parse_accelerator(text).value();
}

// A shortcut that fails to parse fails the whole item, with the parser's message.
result<menu_item> custom_item(std::string id, std::string label, bool enabled,
                              std::optional<std::string_view> shortcut) {
  menu_item m;
  m.type = menu_item::kind::custom;
  m.id = std::move(id);
  m.label = std::move(label);
  m.enabled = enabled;
  if (shortcut) {
    auto a = parse_accelerator(*shortcut);
    if (!a) return a.take_error();
    m.shortcut = std::move(a.value());
  }
  return m;
}

result<menu_item> standard_menu_item(standard_item role, std::optional<std::string> label,
                                     std::optional<about_details> about) {
  // Indexed by the role's integer value, so this order must follow the order of standard_item's
  // declaration, starting with about at 0.
  static const char* const ids[] = {"about", "hide", "hide-others", "show-all", "quit", "undo",
                                    "redo", "cut", "copy", "paste", "select-all", "minimize"};
  menu_item m = standard(role, std::string("shell.standard.") + ids[static_cast<int>(role)]);
  if (label) m.label = std::move(*label);
  // The shortcut always comes from the role, never from the caller. About details are kept only on
  // the about role and are dropped for any other.
  m.shortcut = standard_shortcut(role);
  if (about && role == standard_item::about) m.about = std::move(about);
  return m;
}

result<menu_item> separator_item() {
  menu_item m;
  m.type = menu_item::kind::separator;
  m.id = "shell.separator";
  return m;
}

result<menu_item> submenu(std::string title, bool enabled, std::vector<menu_item> items) {
  menu_item m;
  m.type = menu_item::kind::submenu;
  // The id comes from the title alone, so two submenus with the same title share an id.
  m.id = "shell.submenu." + title;
  m.label = std::move(title);
  m.enabled = enabled;
  m.items = std::move(items);
  return m;
}

result<menu> make_menu(std::vector<menu_item> items) { return menu{std::move(items)}; }

}  // namespace webshell
