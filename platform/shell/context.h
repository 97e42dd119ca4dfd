#pragma once
// The build-time application context the shell is built from: identity, windows, security,
// assets, command authority and facility settings. The application fills it in; the shell
// only reads it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/authority.h"
#include "platform/shell/status.h"

namespace webshell {

struct semver {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // dot-separated pre-release identifiers, empty when none
  std::string build;  // dot-separated build identifiers, empty when none
};
// Parses "1.2.3", "1.2.3-rc.1+build.5"; false on anything else.
bool parse_semver(std::string_view text, semver& out);
std::string to_string(const semver& v);
// Precedence as semver.org orders it (build identifiers ignored): <0, 0 or >0.
int compare_semver(const semver& a, const semver& b);

struct package_info {
  std::string name;
  semver version;
  std::string authors;
  std::string description;
  std::string package_name;
};

enum class title_bar_style { visible, transparent, overlay };

struct window_config {
  std::string label;
  std::string url;  // an absolute URL, or a path served from the asset origin
  std::string title;
  double width = 800, height = 600;
  title_bar_style title_bar = title_bar_style::visible;
  double traffic_light_x = 0, traffic_light_y = 0;
  bool hidden_title = false;
  bool drag_drop_enabled = true;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, transparent = false, center = false;
  bool devtools = false;
  bool zoom_hotkeys = false;
  bool accept_first_mouse = false;
  // The start page's own background (0xRRGGBB) under the light and the dark appearance: the
  // window is painted in it from its first frame, before the page draws anything, so a
  // start-up that holds the loop shows the page's colour rather than an unpainted window.
  std::optional<std::uint32_t> start_background_light, start_background_dark;
};

struct security_config {
  std::vector<std::string> capabilities;  // identifiers, in order
  bool content_security_policy = false;
  bool global_script_interface = true;
};

struct build_config {
  std::string dev_url;
  std::string frontend_dist;
};

struct rgba_image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, rows top to bottom
};

// One embedded asset, as the build stored it.
struct asset {
  std::vector<std::uint8_t> bytes;
  bool brotli = false;  // bytes are a Brotli stream of the plain file
  std::string mime;     // e.g. "text/html"
};

struct context {
  // Configuration
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<window_config> windows;
  security_config security;
  build_config build;
  std::vector<std::string> bundle_icons;
  nlohmann::json facility_settings = nlohmann::json::object();  // by facility name

  std::map<std::string, asset> assets;  // key: path with leading '/'
  rgba_image default_window_icon;
  package_info package;
  command_authority authority;
  std::vector<std::string> facility_scripts;  // injected into every page
};

// The facilities' settings, read where a facility is registered; each fails with a text
// naming what is missing or malformed.
//   "updater": {"endpoints": [URL…], "pubkey": base64 of a minisign public-key file}
//   "deep-link": {"desktop": {"schemes": [scheme…]}}
struct updater_settings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // as configured (base64)
};
result<updater_settings> read_updater_settings(const context& ctx);
result<std::vector<std::string>> read_deep_link_schemes(const context& ctx);

// A minisign public key: two lines, an untrusted comment and the base64 of "Ed", the 8-byte
// key id and the 32-byte Ed25519 public key.
struct minisign_public_key {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};
result<minisign_public_key> decode_update_pubkey(std::string_view pubkey_base64);

}  // namespace webshell
