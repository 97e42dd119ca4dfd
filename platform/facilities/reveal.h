#pragma once
// Showing a file in the user's file manager: the FileManager1 D-Bus interface of the
// session bus (ShowItems, which opens the folder with the item selected), or, when no file
// manager answers there, the folder itself opened through the desktop's launcher.
#include <string_view>

#include "platform/shell/status.h"

namespace opener {

// Fails for a path that is empty, not absolute or not there.
webshell::status reveal_item_in_dir(std::string_view path);

}  // namespace opener
