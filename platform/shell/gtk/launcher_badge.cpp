#include "platform/shell/gtk/launcher_badge.h"

#include <gio/gio.h>

#include <cstdint>
#include <limits>

#include "platform/shell/gtk/gobject_ptr.h"

namespace webshell::gtk {

status send_launcher_count(const std::string& desktop_entry, std::optional<std::uint64_t> count) {
  GError* err = nullptr;
  gobject_ptr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err));
  if (!bus) {
    std::string why = err ? err->message : "unknown error";
    g_clear_error(&err);
    return failure("cannot reach the session bus for the launcher badge: " + why);
  }
  const std::string app_uri = "application://" + desktop_entry;
  // The protocol's count is a signed 64-bit number; every count a page can set fits.
  const bool visible = count && *count > 0;
  const auto shown = static_cast<gint64>(
      std::min<std::uint64_t>(count.value_or(0), std::numeric_limits<gint64>::max()));
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(shown));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(visible));
  // The object path only has to be this application's own.
  std::string path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri.c_str()));
  if (!g_dbus_connection_emit_signal(bus.get(), nullptr, path.c_str(),
                                     "com.canonical.Unity.LauncherEntry", "Update",
                                     g_variant_new("(sa{sv})", app_uri.c_str(), &props), &err)) {
    std::string why = err ? err->message : "unknown error";
    g_clear_error(&err);
    return failure("cannot send the launcher badge: " + why);
  }
  // Out on the bus before the command answers.
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  return status::success();
}

}  // namespace webshell::gtk
