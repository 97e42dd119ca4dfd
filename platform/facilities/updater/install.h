#pragma once
// Replacing the installed executable: the new image goes to a file in the same directory,
// is synced, takes the old file's permission bits and is renamed over it, so the old
// executable stays whole until the new one is complete.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/shell/status.h"

namespace updater {

// Copies the whole of `fd` (from its start) over `target`. Every piece written goes to
// `written` too, and the rename happens only when `approve` then succeeds: what lands is
// exactly what was approved.
webshell::status install_from_fd(int fd, const std::string& target,
                                 const std::function<void(const std::uint8_t*, std::size_t)>& written,
                                 const std::function<webshell::status()>& approve);

// The process's own executable, symbolic links resolved.
webshell::result<std::string> own_executable();

}  // namespace updater
