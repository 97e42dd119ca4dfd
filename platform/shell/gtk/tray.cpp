#include "platform/shell/gtk/tray.h"

#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <fstream>

#include "platform/shell/gtk/gobject_ptr.h"

namespace webshell::gtk {

namespace {

// The icon lives in a directory of this process's own, given to the panel as its icon
// theme path: the status item protocol names icons, it carries no pixels here.
constexpr const char* ICON_NAME = "tray-icon-symbolic";

// A fresh directory only this user can reach, in the runtime directory when there is one.
std::string make_icon_dir() {
  const char* base = g_get_user_runtime_dir();
  if (!base || !g_file_test(base, G_FILE_TEST_IS_DIR)) base = g_get_tmp_dir();
  gchar* templ = g_build_filename(base, "drelk-tray-XXXXXX", nullptr);
  std::string dir = g_mkdtemp_full(templ, 0700) ? templ : "";
  g_free(templ);
  return dir;
}

class tray : public native_tray {
 public:
  tray(AppIndicator* indicator, std::string dir, std::weak_ptr<menu_actions> actions)
      : indicator_(indicator), dir_(std::move(dir)), actions_(std::move(actions)) {}

  ~tray() override {
    // Passive: the panel forgets the item when its bus name goes.
    if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
    menu_.reset();
    std::string file = dir_ + "/" + ICON_NAME + ".svg";
    g_unlink(file.c_str());
    g_rmdir(dir_.c_str());
  }

  status set_menu(const menu& m) override {
    GtkWidget* widget = menu_widget(m.items, actions_);
    gobject_ptr<GtkWidget> next(GTK_WIDGET(g_object_ref_sink(widget)));
    app_indicator_set_menu(indicator_.get(), GTK_MENU(next.get()));
    menu_ = std::move(next);
    tag_items(m);
    return status::success();
  }

 private:
  // The exported items carry the shell's item ids beside the labels, so a reader of the
  // menu over the bus can tell the rows apart.
  void tag_items(const menu& m) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(indicator_.get()), "dbus-menu-server"))
      return;
    DbusmenuServer* server = nullptr;
    g_object_get(indicator_.get(), "dbus-menu-server", &server, nullptr);
    if (!server) return;
    DbusmenuMenuitem* root = nullptr;
    g_object_get(server, "root-node", &root, nullptr);
    if (root) {
      tag(root, m.items);
      g_object_unref(root);
    }
    g_object_unref(server);
  }

  static void tag(DbusmenuMenuitem* parent, const std::vector<menu_item>& items) {
    GList* children = dbusmenu_menuitem_get_children(parent);
    std::size_t i = 0;
    for (GList* l = children; l && i < items.size(); l = l->next, ++i) {
      auto* child = DBUSMENU_MENUITEM(l->data);
      if (items[i].type != menu_item::kind::separator)
        dbusmenu_menuitem_property_set(child, "x-drelk-id", items[i].id.c_str());
      if (items[i].type == menu_item::kind::submenu) tag(child, items[i].items);
    }
  }

  gobject_ptr<AppIndicator> indicator_;
  gobject_ptr<GtkWidget> menu_;
  std::string dir_;
  std::weak_ptr<menu_actions> actions_;
};

}  // namespace

std::string symbolic_svg(const rgba_image& icon) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(icon.width) + "\" height=\"" + std::to_string(icon.height) +
                    "\" shape-rendering=\"crispEdges\">\n<g fill=\"#bebebe\">\n";
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    std::uint32_t x = 0;
    while (x < icon.width) {
      auto opaque = [&](std::uint32_t cx) {
        return icon.pixels[(std::size_t(y) * icon.width + cx) * 4 + 3] >= 128;
      };
      if (!opaque(x)) {
        ++x;
        continue;
      }
      std::uint32_t start = x;
      while (x < icon.width && opaque(x)) ++x;
      out += "<rect x=\"" + std::to_string(start) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(x - start) + "\" height=\"1\"/>\n";
    }
  }
  out += "</g>\n</svg>\n";
  return out;
}

result<std::unique_ptr<native_tray>> make_tray(const tray_config& cfg,
                                               std::weak_ptr<menu_actions> actions) {
  const auto& img = cfg.icon;
  if (img.width == 0 || img.height == 0 ||
      img.pixels.size() != std::size_t(img.width) * img.height * 4)
    return failure("the tray icon's image is empty or its pixels do not match its size");
  std::string dir = make_icon_dir();
  if (dir.empty()) return failure("cannot make a directory for the tray icon");
  {
    std::ofstream f(dir + "/" + ICON_NAME + ".svg", std::ios::binary | std::ios::trunc);
    // A template image is drawn from its alpha alone; any other image is drawn the same
    // way, since the panel only gets a symbolic icon from us.
    f << symbolic_svg(img);
    f.close();
    if (!f) {
      g_unlink((dir + "/" + ICON_NAME + ".svg").c_str());
      g_rmdir(dir.c_str());
      return failure("cannot write the tray icon into " + dir);
    }
  }
  // The item's id names the application and the icon.
  std::string id = std::string(g_get_prgname() ? g_get_prgname() : "drelk") + "-" + cfg.id;
  AppIndicator* ind = app_indicator_new_with_path(id.c_str(), ICON_NAME,
                                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                  dir.c_str());
  if (!ind) {
    g_rmdir(dir.c_str());
    return failure("the tray icon cannot be created");
  }
  // A status item of this library always opens its menu on a left click, so
  // menu_on_left_click cannot be turned off here, and it offers no tooltip: cfg.tooltip is
  // dropped. The title is the item's accessible name.
  if (!cfg.title.empty()) app_indicator_set_title(ind, cfg.title.c_str());
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<native_tray>(std::make_unique<tray>(ind, dir, std::move(actions)));
}

}  // namespace webshell::gtk
