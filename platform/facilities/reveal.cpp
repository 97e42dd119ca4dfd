/*
 * Reveals a file under its resolved path: reveal_item_in_dir checks the path, runs it through
 * realpath, converts it to a file URI and first asks the session bus's FileManager1 service to
 * show it. When that call yields no reply, the folder that holds the item is opened through
 * open_url from opener.h instead. The small deleter types let unique_ptr free each GLib object and
 * error on every return path.
 */
#include "platform/facilities/reveal.h"

#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/facilities/opener.h"

namespace opener {

namespace {

struct object_unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct error_free {
  void operator()(GError* e) const { g_error_free(e); }
};
struct text_free {
  void operator()(gchar* p) const { g_free(p); }
};
struct variant_unref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using connection_ptr = std::unique_ptr<GDBusConnection, object_unref>;
using error_ptr = std::unique_ptr<GError, error_free>;
using text_ptr = std::unique_ptr<gchar, text_free>;
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

// A file manager that does not answer within this time counts as none.
constexpr int show_items_timeout_ms = 3000;

bool show_items(const std::string& uri) {
  GError* raw = nullptr;
  // Any error from the bus lookup is taken over by error_ptr; no session bus means false, so the
  // caller falls back to opening the folder.
  connection_ptr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  error_ptr error(raw);
  if (!bus) return false;
  const gchar* uris[] = {uri.c_str(), nullptr};
  raw = nullptr;
  // The call passes the URI list and an empty second string, and it blocks for up to
  // show_items_timeout_ms.
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, &raw));
  // Any D-Bus error is only freed: a missing reply is all the caller needs to choose the fallback.
  error.reset(raw);
  return static_cast<bool>(reply);
}

}  // namespace

webshell::status reveal_item_in_dir(std::string_view path) {
  if (path.empty()) return webshell::status::failure("the path is empty");
  // A relative path is refused before realpath, so nothing is resolved against the process's
  // working directory.
  if (path.front() != '/') return webshell::status::failure("the path is not absolute: " + std::string(path));
  if (path.find('\0') != std::string_view::npos)
    return webshell::status::failure("the path contains a NUL byte");
  std::string given(path);
  char real[PATH_MAX];
  // realpath resolves symbolic links and "." and ".." parts, so the URI names the real file;
  // ENOENT and ENOTDIR both read as "does not exist".
  if (!realpath(given.c_str(), real)) {
    if (errno == ENOENT || errno == ENOTDIR)
      return webshell::status::failure("path does not exist: " + given);
    return webshell::status::failure("cannot reveal " + given + ": " + std::strerror(errno));
  }
  std::string item = real;
  GError* raw = nullptr;
  text_ptr uri(g_filename_to_uri(item.c_str(), nullptr, &raw));
  error_ptr error(raw);
  if (!uri) return webshell::status::failure("cannot reveal " + given + ": " + error->message);
  if (show_items(uri.get())) return webshell::status::success();

  // No file manager on the bus: open the folder that holds the item.
  auto slash = item.rfind('/');
  // Example: "/home/u/f.txt" gives "/home/u", and "/etc", whose only slash is at index 0, gives
  // "/".
  std::string folder = slash == 0 ? "/" : item.substr(0, slash);
  raw = nullptr;
  text_ptr folder_uri(g_filename_to_uri(folder.c_str(), nullptr, &raw));
  error.reset(raw);
  if (!folder_uri) return webshell::status::failure("cannot reveal " + given + ": " + error->message);
  // open_url runs its own text check, and its launcher error text reaches the caller unchanged.
  return open_url(folder_uri.get());
}

}  // namespace opener
