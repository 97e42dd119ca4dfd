/*
 * Lays the application menu over each attached window's page as a bar, hidden until Alt alone or
 * F10 toggles it. It also matches key presses against the menu's shortcuts. Each attached window
 * gets a host holding its window, view, overlay and current bar. set_menu rebuilds the bar in
 * every host, and attach builds one for a new window. Custom items reach the report callback and
 * standard items reach act, both from the menu widgets through the shared menu_actions and from
 * shortcuts. A host is dropped when its window is destroyed.
 */
#include "platform/shell/gtk/app_menu_bar.h"

#include <algorithm>

namespace webshell::gtk {

namespace {

// Only the six editing roles map to a WebKit command; a null result sends the role on to the
// switch in act.
const char* editing_command(standard_item role) {
  switch (role) {
    case standard_item::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case standard_item::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case standard_item::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case standard_item::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case standard_item::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case standard_item::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

// The search is depth-first in menu order and the first match wins. A disabled submenu is skipped
// along with everything inside it.
const menu_item* find_shortcut(const std::vector<menu_item>& items, const accelerator& a) {
  for (const auto& i : items) {
    if (!i.enabled) continue;
    if (i.type == menu_item::kind::submenu) {
      if (auto* found = find_shortcut(i.items, a)) return found;
      continue;
    }
    // The editing keys are the webview's own: the page sees them and WebKit carries them out,
    // exactly as the menu items would.
    if (i.type == menu_item::kind::standard && editing_command(i.role)) continue;
    if (i.shortcut && *i.shortcut == a) return &i;
  }
  return nullptr;
}

}  // namespace

app_menu_bar::app_menu_bar(std::function<void(const std::string&)> report, std::function<void()> quit)
    : report_(std::move(report)), quit_(std::move(quit)), actions_(std::make_shared<menu_actions>()) {
  // The shared actions call back into this object: custom ids go to report_ and standard roles go
  // to act.
  actions_->custom = [this](const std::string& id) { report_(id); };
  actions_->standard = [this](standard_item role) { act(role); };
}

app_menu_bar::~app_menu_bar() {
  // The key and destroy handlers were connected with this object as their data; disconnecting them
  // stops a window that lives on from calling into the destroyed bar.
  for (auto& h : hosts_) g_signal_handlers_disconnect_by_data(h->window, this);
}

status app_menu_bar::set_menu(const menu& m) {
  menu_ = m;
  // Each host's bar is rebuilt from the newly stored copy of the menu.
  for (auto& h : hosts_) fill(*h);
  return status::success();
}

void app_menu_bar::attach(GtkWindow* window, WebKitWebView* view) {
  auto h = std::make_unique<host>(host{window, view});
  // The page keeps the whole window; the bar lies over its top edge while it shows.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  h->overlay = gtk_overlay_new();
  if (content) {
    // The extra reference keeps the content alive between its removal from the window, which drops
    // the window's reference, and its addition to the overlay.
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_container_add(GTK_CONTAINER(h->overlay), content);
    g_object_unref(content);
  }
  gtk_container_add(GTK_CONTAINER(window), h->overlay);
  gtk_widget_show(h->overlay);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
  fill(*h);
  hosts_.push_back(std::move(h));
}

void app_menu_bar::fill(host& h) {
  // The old bar is destroyed first; with no menu the host keeps no bar, and reveal then does
  // nothing.
  if (h.bar) gtk_widget_destroy(h.bar);
  h.bar = nullptr;
  if (!menu_) return;
  h.bar = gtk_menu_bar_new();
  for (const auto& i : menu_->items)
    gtk_menu_shell_append(GTK_MENU_SHELL(h.bar), menu_item_widget(i, actions_));
  gtk_widget_set_valign(h.bar, GTK_ALIGN_START);
  gtk_widget_set_halign(h.bar, GTK_ALIGN_FILL);
  // Showing the window must not show the bar with it.
  gtk_widget_set_no_show_all(h.bar, TRUE);
  // Whenever the user leaves the bar, it hides again.
  g_signal_connect(h.bar, "deactivate", G_CALLBACK(on_bar_deactivate), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(h.overlay), h.bar);
}

void app_menu_bar::reveal(host& h) {
  if (!h.bar) return;
  // A second Alt or F10 while the bar shows closes any open menu and hides it, so the keys toggle
  // the bar.
  if (gtk_widget_get_visible(h.bar)) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(h.bar));
    gtk_widget_hide(h.bar);
    return;
  }
  gtk_widget_show(h.bar);
  // Keyboard navigation starts on the first menu, as with a bar that always shows.
  gtk_menu_shell_select_first(GTK_MENU_SHELL(h.bar), FALSE);
}

app_menu_bar::host* app_menu_bar::host_of(GtkWidget* window) {
  for (auto& h : hosts_)
    if (GTK_WIDGET(h->window) == window) return h.get();
  return nullptr;
}

app_menu_bar::host* app_menu_bar::current() {
  for (auto& h : hosts_)
    if (gtk_window_is_active(h->window)) return h.get();
  // When no window is active the first attached one is used; the result is null only when nothing
  // is attached.
  return hosts_.empty() ? nullptr : hosts_.front().get();
}

const menu_item* app_menu_bar::item_for(const accelerator& a) const {
  return menu_ ? find_shortcut(menu_->items, a) : nullptr;
}

gboolean app_menu_bar::on_key_press(GtkWidget* w, GdkEventKey* ev, gpointer p) {
  auto* self = static_cast<app_menu_bar*>(p);
  host* h = self->host_of(w);
  if (!h) return FALSE;
  bool alt = ev->keyval == GDK_KEY_Alt_L || ev->keyval == GDK_KEY_Alt_R;
  // alt_alone is set only by an Alt press without Ctrl, Shift or Super. Any other key press clears
  // it, so Alt+F followed by releasing Alt does not reveal the bar.
  h->alt_alone = alt && !(ev->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
  // F10 with no default modifier held toggles the bar and is kept from the page.
  if (ev->keyval == GDK_KEY_F10 && !(ev->state & gtk_accelerator_get_default_mod_mask())) {
    self->reveal(*h);
    return TRUE;
  }
  auto a = accelerator_of(ev);
  if (!a) return FALSE;
  const menu_item* item = self->item_for(*a);
  // With no matching item the key goes on to the page.
  if (!item) return FALSE;
  // The item, not the page, takes the key, as a menu's key equivalent does.
  menu_item chosen = *item;
  if (chosen.type == menu_item::kind::custom) self->report_(chosen.id);
  else self->act(chosen.role);
  return TRUE;
}

gboolean app_menu_bar::on_key_release(GtkWidget* w, GdkEventKey* ev, gpointer p) {
  auto* self = static_cast<app_menu_bar*>(p);
  host* h = self->host_of(w);
  if (!h) return FALSE;
  bool alt = ev->keyval == GDK_KEY_Alt_L || ev->keyval == GDK_KEY_Alt_R;
  // Releasing Alt after a lone Alt press toggles the bar. The release is still passed on, since
  // the handler returns FALSE.
  if (alt && h->alt_alone) self->reveal(*h);
  h->alt_alone = false;
  return FALSE;
}

void app_menu_bar::on_window_destroy(GtkWidget* w, gpointer p) {
  auto* self = static_cast<app_menu_bar*>(p);
  // Only the host record is freed here; the window destroys its own widgets.
  std::erase_if(self->hosts_, [w](const std::unique_ptr<host>& h) { return GTK_WIDGET(h->window) == w; });
}

void app_menu_bar::on_bar_deactivate(GtkMenuShell* bar, gpointer) {
  // The bar goes once the user is done with it.
  gtk_widget_hide(GTK_WIDGET(bar));
}

void app_menu_bar::act(standard_item role) {
  host* h = current();
  // Editing roles run on the current window's view; without a host or a view nothing happens.
  if (const char* command = editing_command(role)) {
    if (h && h->view) webkit_web_view_execute_editing_command(h->view, command);
    return;
  }
  switch (role) {
    case standard_item::about: {
      GtkWidget* d = gtk_about_dialog_new();
      GtkAboutDialog* about = GTK_ABOUT_DIALOG(d);
      gtk_about_dialog_set_program_name(about, package_.name.c_str());
      std::string version = to_string(package_.version);
      gtk_about_dialog_set_version(about, version.c_str());
      if (!package_.description.empty())
        gtk_about_dialog_set_comments(about, package_.description.c_str());
      if (h) gtk_window_set_transient_for(GTK_WINDOW(d), h->window);
      // The dialog is destroyed on any response, closing included.
      g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(d);
      return;
    }
    case standard_item::hide:
      // Hide and show-all act on every attached window, not only the current one.
      for (auto& x : hosts_) gtk_widget_hide(GTK_WIDGET(x->window));
      return;
    case standard_item::show_all:
      for (auto& x : hosts_) {
        gtk_widget_show_all(GTK_WIDGET(x->window));
        gtk_window_present(x->window);
      }
      return;
    case standard_item::hide_others:
      // Hiding the other applications is the desktop's business here, not an application's.
      return;
    case standard_item::quit:
      quit_();
      return;
    case standard_item::minimize:
      if (h) gtk_window_iconify(h->window);
      return;
    default:
      return;
  }
}

}  // namespace webshell::gtk
