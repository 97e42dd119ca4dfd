#include "src/window_commands.h"

#include "src/context.h"
#include "src/shell/home.h"
#include "src/shell/variant.h"

namespace drelk {

status window_show(const app_handle& app) {
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return status::success();
  if (auto s = w->show(); !s) return s;
  return w->set_focus();
}

status window_hide(const app_handle& app) {
  auto w = app.get_window(MAIN_WINDOW);
  return w ? w->hide() : status::success();
}

status window_minimize(const app_handle& app) {
  auto w = app.get_window(MAIN_WINDOW);
  return w ? w->minimize() : status::success();
}

status window_reload(const app_handle& app) { return reload_main_window(app); }

void app_quit(const app_handle& app) { app.exit(0); }

BootstrapConfig bootstrap_config(const app_handle& app) {
  std::string variant = variant_from_env();
  BootstrapConfig c;
  c.apiBase = std::string(web_origin_for(variant)) + "/api";
  c.clientVersion = webshell::to_string(app.package().version);
  c.variant = std::string(variant_name_for(variant));
  return c;
}

nlohmann::json to_json(const BootstrapConfig& c) {
  // The object keeps its keys sorted, which is exactly the answer's member order.
  static_assert(std::string_view("apiBase") < "clientVersion" &&
                std::string_view("clientVersion") < "variant");
  return {{"apiBase", c.apiBase}, {"clientVersion", c.clientVersion}, {"variant", c.variant}};
}

}  // namespace drelk
