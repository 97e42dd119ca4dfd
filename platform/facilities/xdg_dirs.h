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

// Whether a replaced file is flushed to the disk before replace_file returns.
enum class durability { synced, unsynced };

// Replaces the file's whole content: a temporary file in the same directory is written and
// renamed over it, so a reader sees the old content or the new, never a part. Synced, the
// file and its directory are flushed too, so a crash keeps one of them as well; unsynced
// suits state rewritten many times a second, where a flush per write stalls the caller.
webshell::status replace_file(const std::string& path, const std::string& content,
                              unsigned mode = 0644, durability d = durability::synced);

}  // namespace facilities
