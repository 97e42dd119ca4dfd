/*
 * Assembles the build-time application context: the main window, bundle data, the embedded offline
 * page, icons, facility settings and the command authority. inner_with checks the built-in URLs
 * and the version before attaching the rest, and returns the text of the first failure. The
 * capability texts are its only input, so inner and the tests differ only in those.
 */
#include "src/context.h"

#include "platform/shell/facility_scripts.h"
#include "platform/shell/shell.h"
#include "platform/url/url.h"
#include "src/build_settings.h"
#include "src/context/capabilities.h"
#include "src/shell/variant.h"

extern const unsigned char offline_html_br[];
extern const std::size_t offline_html_br_size;

namespace drelk {

namespace {

webshell::window_config main_window() {
  webshell::window_config w;
  w.label = MAIN_WINDOW;
  // A path relative to the asset origin. inner_with prefixes it with webshell::asset_origin and
  // "/" when checking it, and the page is served from the "/offline.html" asset added below.
  w.url = "offline.html";
  w.title = "drelk";
  w.width = 1280;
  w.height = 840;
  w.title_bar = webshell::title_bar_style::overlay;
  w.traffic_light_x = 14;
  w.traffic_light_y = 22;
  w.hidden_title = true;
  w.drag_drop_enabled = false;
  w.create = true;
  w.visible = true;
  w.focus = true;
  w.devtools = false;
  // offline.html's --bg in light and dark: the window shows it until the first load.
  w.start_background_light = 0xf4f4f5;
  w.start_background_dark = 0x09090b;
  return w;
}

// 32 x 32 RGBA, all transparent but the bottom-left pixel: white at alpha 30.
webshell::rgba_image default_window_icon() {
  webshell::rgba_image img;
  img.width = 32;
  img.height = 32;
  img.pixels.assign(32 * 32 * 4, 0);
  // Row 31 is the last of 32 rows and each pixel takes 4 bytes, so the bottom-left pixel starts at
  // 31*32*4 = 3968, inside the 4096-byte buffer.
  std::size_t bottom_left = (31 * 32) * 4;
  img.pixels[bottom_left + 0] = 255;
  img.pixels[bottom_left + 1] = 255;
  img.pixels[bottom_left + 2] = 255;
  img.pixels[bottom_left + 3] = 30;
  return img;
}

// Fixed at build time: the updater always asks the production origin, whatever the variant.
webshell::json facility_settings() {
  using webshell::json;
  json deep_link = {{"desktop", {{"schemes", json::array({"drelk-desktop"})}}}};
  json updater = {
      {"endpoints", json::array({web_origin_for("prod") + "/desktop/latest.json"})},
      {"pubkey", DRELK_UPDATE_PUBKEY}};
  return {{"deep-link", std::move(deep_link)}, {"updater", std::move(updater)}};
}

}  // namespace

webshell::result<webshell::context> inner() { return inner_with(capability_files()); }

webshell::result<webshell::context> inner_with(const std::vector<std::string>& capability_texts) {
  webshell::context c;
  c.identifier = "com.drelk.desktop";
  c.product_name = "drelk";
  c.version = "0.378.0";
  c.windows.push_back(main_window());
  c.security.capabilities = {"local-offline", "remote-prod"};
  c.security.content_security_policy = false;
  c.security.global_script_interface = true;
  c.build.dev_url = "http://127.0.0.1:5173/";
  c.build.frontend_dist = "../offline-dist";
  c.bundle_icons = {"icons/Assets.car",         "icons/prod/32x32.png",
                    "icons/prod/128x128.png",   "icons/prod/128x128@2x.png",
                    "icons/prod/icon.icns",     "icons/prod/icon.ico"};

  // The texts the build parses; each must parse.
  std::string start = std::string(webshell::asset_origin) + "/" + c.windows[0].url;
  // Both texts must parse as WHATWG URLs. The parser's error text, for example "invalid port
  // number", becomes the context's failure.
  for (const std::string& u : {start, c.build.dev_url}) {
    auto parsed = whatwg::parse(u);
    if (!parsed.value) return webshell::failure(parsed.error);
  }
  // c.package.version is passed in to receive the parsed version, so it is set only from a valid
  // version text.
  if (!webshell::parse_semver(c.version, c.package.version))
    return webshell::failure("invalid version \"" + c.version + "\"");

  webshell::asset page;
  page.bytes.assign(offline_html_br, offline_html_br + offline_html_br_size);
  page.brotli = true;
  page.mime = "text/html";
  c.assets.emplace("/offline.html", std::move(page));

  c.default_window_icon = default_window_icon();
  c.package.name = "drelk";
  c.package.authors = "drelk";
  c.package.description = "drelk desktop";
  c.package.package_name = "drelk-desktop";

  c.facility_settings = facility_settings();
  // Only the capabilities named in security.capabilities are resolved from the given texts. A
  // parse or resolution failure ends inner_with with that error.
  auto authority = build_authority(c.security.capabilities, capability_texts);
  if (!authority) return webshell::failure(authority.error());
  c.authority = std::move(authority.value());
  c.facility_scripts = webshell::facility_scripts();
  return c;
}

}  // namespace drelk
