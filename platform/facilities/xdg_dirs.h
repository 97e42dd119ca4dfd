#pragma once
// The user's XDG base directories and whole-file replacement, shared by the facilities
// that keep files there.
#include <string>

#include "platform/shell/status.h"

namespace facilities {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; fails when neither
// can be formed.
webshell::result<std::string> config_home();

// Creates the directory and its missing parents (mode 0700 for the ones it makes).
webshell::status make_dirs(const std::string& dir);

// Replaces the file's whole content: a temporary file in the same directory is written,
// synced and renamed over it, so a reader (or a crash) sees the old content or the new,
// never a part.
webshell::status replace_file(const std::string& path, const std::string& content,
                              unsigned mode = 0644);

}  // namespace facilities
