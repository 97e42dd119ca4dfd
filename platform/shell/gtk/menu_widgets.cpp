/*
 * Turns the shell's menu model into GTK menu widgets, and translates keyboard shortcuts between
 * the shell's accelerator notation and GDK keyvals in both directions. menu_widget walks an item
 * list and menu_item_widget builds each row, calling back into menu_widget for submenus. Each
 * clickable row carries a heap copy of its item and a weak handle on the shared menu_actions, and
 * the handler's release deletes that copy. Key names come from one table of named keys, plus F1 to
 * F24 and printable ASCII characters, so key_name_of and keyval_of read and write the same
 * spellings.
 */
#include "platform/shell/gtk/menu_widgets.h"

#include <string_view>

namespace webshell::gtk {

namespace {

struct named_key {
  std::string_view name;
  guint keyval;
};
// Shared by both directions, so a name read from a key press is one that keyval_of accepts back.
constexpr named_key NAMED_KEYS[] = {
    {"Enter", GDK_KEY_Return},   {"Tab", GDK_KEY_Tab},         {"Space", GDK_KEY_space},
    {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete}, {"Escape", GDK_KEY_Escape},
    {"Up", GDK_KEY_Up},          {"Down", GDK_KEY_Down},       {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},    {"Home", GDK_KEY_Home},       {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down}, {"Insert", GDK_KEY_Insert},
};

// The item and what it does when chosen; freed with the widget.
struct chosen {
  menu_item item;
  std::weak_ptr<menu_actions> actions;
};

// Runs when a row is activated. If the owner of the menu_actions is gone the lock fails and the
// click does nothing; an action left empty is skipped as well.
void on_activate(GtkMenuItem*, gpointer p) {
  auto* c = static_cast<chosen*>(p);
  auto actions = c->actions.lock();
  if (!actions) return;
  if (c->item.type == menu_item::kind::custom && actions->custom) actions->custom(c->item.id);
  else if (c->item.type == menu_item::kind::standard && actions->standard) actions->standard(c->item.role);
}

void free_chosen(gpointer p, GClosure*) { delete static_cast<chosen*>(p); }

// The key name of a keyval as the shortcut notation writes it, or "" for none.
std::string key_name_of(guint keyval) {
  // Keypad Enter is checked before the table so that it shares the main Enter key's name.
  if (keyval == GDK_KEY_KP_Enter) return "Enter";
  for (const auto& k : NAMED_KEYS)
    if (k.keyval == keyval) return std::string(k.name);
  // F-keys are numbered by their offset from F1; for example, GDK_KEY_F5 gives "F5".
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
  // The keyval is lowered first, so the key that gives 'N' is named "n". Only printable ASCII from
  // '!' to '~' is accepted here, because space is named in the table.
  guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
  if (c > 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  return "";
}

}  // namespace

guint keyval_of(const accelerator& a) {
  for (const auto& k : NAMED_KEYS)
    if (a.key == k.name) return k.keyval;
  // Named keys are matched first, so only other names of two or more characters that start with F
  // reach this line; "F12" gives GDK_KEY_F1 + 11.
  if (a.key.size() >= 2 && a.key[0] == 'F') return GDK_KEY_F1 + std::stoi(a.key.substr(1)) - 1;
  if (a.key == "+") return GDK_KEY_plus;
  if (a.key.size() == 1) return gdk_unicode_to_keyval(static_cast<unsigned char>(a.key[0]));
  return 0;
}

GdkModifierType modifiers_of(const accelerator& a) {
  int m = 0;
  if (a.ctrl) m |= GDK_CONTROL_MASK;
  if (a.shift) m |= GDK_SHIFT_MASK;
  if (a.alt) m |= GDK_MOD1_MASK;
  if (a.super) m |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(m);
}

std::optional<accelerator> accelerator_of(const GdkEventKey* ev) {
  if (ev->is_modifier) return std::nullopt;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(ev->window));
  // The key's first level in the active layout; a layout without Latin keys falls back to
  // the first layout, so Ctrl+N stays Ctrl+N under a Cyrillic layout.
  std::string key;
  // The event's own group is tried first, then group 0, and translating with no modifiers gives
  // the unshifted level. When the event is already in group 0, the second try repeats the first.
  for (gint group : {static_cast<gint>(ev->group), 0}) {
    guint base = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(0),
                                            group, &base, nullptr, nullptr, nullptr))
      key = key_name_of(base);
    if (!key.empty()) break;
  }
  if (key.empty()) return std::nullopt;
  accelerator a;
  a.key = key;
  a.ctrl = ev->state & GDK_CONTROL_MASK;
  a.shift = ev->state & GDK_SHIFT_MASK;
  a.alt = ev->state & GDK_MOD1_MASK;
  // Meta is folded into super, so either modifier yields the same shortcut.
  a.super = ev->state & (GDK_SUPER_MASK | GDK_META_MASK);
  return a;
}

GtkWidget* menu_item_widget(const menu_item& i, const std::weak_ptr<menu_actions>& actions) {
  if (i.type == menu_item::kind::separator) {
    GtkWidget* sep = gtk_separator_menu_item_new();
    gtk_widget_show(sep);
    return sep;
  }
  std::string label = i.label;
  // A standard item with no label of its own takes the label of its role.
  if (label.empty() && i.type == menu_item::kind::standard) label = standard_label(i.role);
  // Plain labels: no mnemonics, so "&" and "_" show as they are.
  GtkWidget* w = gtk_menu_item_new_with_label(label.c_str());
  gtk_widget_set_sensitive(w, i.enabled);
  if (i.type == menu_item::kind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu_widget(i.items, actions));
  } else {
    if (i.shortcut) {
      // The shortcut is only drawn on the row's accelerator label and nothing here binds the key.
      // A key that keyval_of cannot name (0) draws no shortcut.
      if (guint key = keyval_of(*i.shortcut))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(w))), key,
                                  modifiers_of(*i.shortcut));
    }
    // The activate handler owns this copy, and free_chosen deletes it when the handler is
    // disconnected as the widget goes. The copy needs only the item's own type, id and role, so
    // its child list is cleared.
    auto* c = new chosen{i, actions};
    c->item.items.clear();
    g_signal_connect_data(w, "activate", G_CALLBACK(on_activate), c, free_chosen, GConnectFlags(0));
  }
  gtk_widget_show(w);
  return w;
}

GtkWidget* menu_widget(const std::vector<menu_item>& items, const std::weak_ptr<menu_actions>& actions) {
  GtkWidget* m = gtk_menu_new();
  // Each row is created floating and is sunk by the menu on append, so the menu alone holds it.
  for (const auto& i : items) gtk_menu_shell_append(GTK_MENU_SHELL(m), menu_item_widget(i, actions));
  return m;
}

}  // namespace webshell::gtk
