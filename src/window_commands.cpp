/*
 * Implements the commands on the window "main", quitting, and the bootstrap configuration the page
 * asks for. Each window command succeeds without doing anything when the window does not exist.
 */
#include "src/window_commands.h"

#include "platform/shell/json_text.h"
#include "src/context.h"
#include "src/shell/home.h"
#include "src/shell/variant.h"

namespace drelk {

status window_show(const app_handle& app) {
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return status::success();
  // A failed show returns its status before focus is tried.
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
  // The variant is read once, so the API base and the variant name come from the same value even
  // if the variable changes in between.
  std::string variant = variant_from_env();
  BootstrapConfig c;
  c.apiBase = std::string(web_origin_for(variant)) + "/api";
  c.clientVersion = webshell::to_string(app.package().version);
  c.variant = std::string(variant_name_for(variant));
  return c;
}

std::string to_json_text(const BootstrapConfig& c) {
  // Written as text: the command answers it as it is, with no JSON value built and written.
  std::string out;
  // 48 roughly covers the fixed keys, quotes and punctuation; escaped characters can still make
  // the string grow.
  out.reserve(48 + c.apiBase.size() + c.clientVersion.size() + c.variant.size());
  // Members are written in a fixed order, and each value goes through append_json_string.
  out += "{\"apiBase\":";
  webshell::append_json_string(out, c.apiBase);
  out += ",\"clientVersion\":";
  webshell::append_json_string(out, c.clientVersion);
  out += ",\"variant\":";
  webshell::append_json_string(out, c.variant);
  out += '}';
  return out;
}

}  // namespace drelk
