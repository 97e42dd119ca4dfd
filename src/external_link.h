#pragma once
// The command that opens a web link in the user's default browser.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/status.h"

namespace drelk {

webshell::status open_external_url(std::string_view url);

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim_white_space(std::string_view s);

// The fallback tool, run when the URL opener fails: `gio open <url>` on this desktop (the
// program named `open` here is another tool). Tests replace it.
void set_fallback_tool_for_testing(std::vector<std::string> argv_prefix);

}  // namespace drelk
