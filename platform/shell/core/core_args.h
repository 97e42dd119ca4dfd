#pragma once
// Internal to the shell core: the core groups' named arguments, through the bridge's
// decoders; a failure rejects the call with the bridge's text and gives nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace webshell::core_args {

std::optional<std::string> text(invoke_call& c, std::string_view key);
// Absent or null: an empty optional inside an engaged one.
std::optional<std::optional<std::string>> optional_text(invoke_call& c, std::string_view key);
std::optional<std::vector<std::string>> texts(invoke_call& c, std::string_view key);
std::optional<double> number(invoke_call& c, std::string_view key);
std::optional<std::uint64_t> unsigned_number(invoke_call& c, std::string_view key);

}  // namespace webshell::core_args
