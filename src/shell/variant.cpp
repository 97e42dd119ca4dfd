/*
 * Maps DRELK_DESKTOP_VARIANT to one of three origins from the build settings. In test builds, a
 * seam guarded by a mutex can replace the variable's value and each variant's port, and ports from
 * the environment apply where no seam port is set. web_origin_for applies the port on every call.
 */
#include "src/shell/variant.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/text/utf8.h"
#include "src/build_settings.h"

namespace drelk {

#if DRELK_TEST_BUILD
namespace {

// Guards the three seam fields below; every reader and writer of them takes it.
std::mutex seam_mutex;
// Kept apart from variant_override so that an override of nullopt (unset) is told apart from no
// override at all.
bool variant_overridden = false;
std::optional<std::string> variant_override;
std::array<std::uint16_t, 3> port_override{};

// Indexes port_override and env_port's table; any name other than "prod" or "stage" shares slot 2.
std::size_t slot_of(std::string_view variant_name) {
  if (variant_name == "prod") return 0;
  if (variant_name == "stage") return 1;
  return 2;
}

// Read once: whoever starts a test build's process gives it its ports. A value that is not a
// port number leaves the build's port.
std::uint16_t env_port(std::size_t slot) {
  static const std::array<std::uint16_t, 3> ports = [] {
    std::array<std::uint16_t, 3> p{};
    const char* names[] = {"DRELK_TEST_PROD_PORT", "DRELK_TEST_STAGE_PORT", "DRELK_TEST_DEV_PORT"};
    for (std::size_t i = 0; i < p.size(); ++i) {
      const char* v = std::getenv(names[i]);
      if (!v) continue;
      std::string_view text(v);
      unsigned n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // Only a whole decimal number from 1 to 65535 counts: "8443x", "0" and "70000" leave the
      // slot at 0, which means no port.
      if (ec == std::errc() && end == text.data() + text.size() && n > 0 && n <= 65535)
        p[i] = static_cast<std::uint16_t>(n);
    }
    return p;
  }();
  return ports[slot];
}

// The build's origin is "https://host" or "https://host:port" (the build checks it).
std::string with_port(std::string_view origin, std::uint16_t port) {
  if (port == 0) return std::string(origin);
  auto colon = origin.find(':', origin.find("://") + 3);
  return std::string(origin.substr(0, colon)) + ":" + std::to_string(port);
}

}  // namespace

void set_variant_for_testing(std::optional<std::string> value) {
  std::lock_guard lock(seam_mutex);
  variant_overridden = true;
  variant_override = std::move(value);
}

void reset_variant_for_testing() {
  std::lock_guard lock(seam_mutex);
  variant_overridden = false;
  variant_override.reset();
}

void set_origin_port_for_testing(std::string_view variant_name, std::uint16_t port) {
  std::lock_guard lock(seam_mutex);
  port_override[slot_of(variant_name)] = port;
}
#endif

std::string variant_from_env() {
#if DRELK_TEST_BUILD
  {
    std::lock_guard lock(seam_mutex);
    if (variant_overridden) {
      // An override of nullopt or of invalid UTF-8 acts like an unset variable.
      if (!variant_override || !utf8::valid(*variant_override)) return "prod";
      return *variant_override;
    }
  }
#endif
  const char* v = std::getenv("DRELK_DESKTOP_VARIANT");
  if (!v || !utf8::valid(v)) return "prod";
  return v;
}

std::string web_origin_for(std::string_view variant) {
  // Development is the default, so an empty or unknown variant gets the dev origin.
  std::string_view origin = DRELK_DEV_ORIGIN;
  if (variant == "prod") origin = DRELK_PROD_ORIGIN;
  else if (variant == "stage") origin = DRELK_STAGE_ORIGIN;
#if DRELK_TEST_BUILD
  // The slot follows the same mapping, so an unknown variant takes the dev port. A seam port wins
  // over the environment's, and when both are 0 the build's port stays.
  std::size_t slot = slot_of(variant_name_for(variant));
  std::uint16_t port;
  {
    std::lock_guard lock(seam_mutex);
    port = port_override[slot];
  }
  return with_port(origin, port ? port : env_port(slot));
#else
  return std::string(origin);
#endif
}

std::string_view variant_name_for(std::string_view variant) {
  if (variant == "prod") return "prod";
  if (variant == "stage") return "stage";
  return "dev";
}

std::string shell_home_url() { return std::string(web_origin_for(variant_from_env())); }

}  // namespace drelk
