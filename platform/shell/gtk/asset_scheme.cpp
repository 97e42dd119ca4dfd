// Serves the embedded assets on the asset scheme. Requests arrive on the main thread.
#include "platform/shell/gtk/asset_scheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace webshell::gtk {

std::optional<std::string> asset_path_of(const char* uri) {
  if (!uri) return std::nullopt;
  GError* err = nullptr;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &err);
  if (!parsed) {
    g_clear_error(&err);
    return std::nullopt;
  }
  std::optional<std::string> out;
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  if (host && g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(parsed) == -1) {
    std::string p = path ? path : "";
    out = p.empty() || p[0] != '/' ? "/" + p : p;
  }
  g_uri_unref(parsed);
  return out;
}

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
  GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "404 Not Found: %s", what.c_str());
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& assets = *static_cast<asset_resolver*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = asset_path_of(uri);
  if (!path) return finish_not_found(request, uri ? uri : "(no URL)");
  // A resolver with no target is treated like a missing asset.
  std::optional<served_asset> found = assets ? assets(*path) : std::nullopt;
  if (!found) return finish_not_found(request, *path);

  // The body moves into the GBytes, which the stream keeps alive as long as WebKit reads.
  auto* body = new std::vector<std::uint8_t>(std::move(found->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, found->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs drop only this function's references; the request keeps the response and stream
  // as long as it needs them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

status register_asset_scheme(WebKitWebContext* context, asset_resolver assets) {
  std::string scheme(asset_scheme);
  // The resolver moves to the heap and is handed to WebKit, whose destroy callback deletes it when
  // the registration ends.
  auto* data = new asset_resolver(std::move(assets));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, data,
      [](gpointer p) { delete static_cast<asset_resolver*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure and CORS-enabled makes its pages a secure context.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return status::success();
}

}  // namespace webshell::gtk
