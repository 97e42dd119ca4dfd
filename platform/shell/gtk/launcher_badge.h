#pragma once
// The badge count on the application's launcher entry: the launcher-entry protocol's Update
// signal on the session bus, which docks and launchers that show counts listen to.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/shell/status.h"

namespace webshell::gtk {

// none, or 0, hides the count.
status send_launcher_count(const std::string& desktop_entry, std::optional<std::uint64_t> count);

}  // namespace webshell::gtk
