#pragma once
// The application's asset origin (app://localhost) on a WebKit web context.
#include <webkit2/webkit2.h>

#include "platform/shell/backend.h"
#include "platform/shell/status.h"

namespace webshell::gtk {

// Registers the asset scheme on the context, served by the resolver, and marks it secure
// and CORS-enabled so its pages are a secure context.
status register_asset_scheme(WebKitWebContext* context, asset_resolver assets);

// The asset path a request URL names: "/<path>" for app://localhost/<path>, query and
// fragment dropped, percent-escapes decoded; nothing for another host or a bad URL.
std::optional<std::string> asset_path_of(const char* uri);

}  // namespace webshell::gtk
