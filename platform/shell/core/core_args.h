#pragma once
// Internal to the shell core: named arguments of the core groups' commands, refused with the
// bridge's texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace webshell::core_args {

// The member, or null when the payload is bytes, not an object, or lacks it.
const json* member(const invoke_call& c, const char* key);

// Each gives the value, or rejects the call with the bridge's text and gives nothing.
std::optional<std::string> text(invoke_call& c, std::string_view command, const char* key);
// Absent or null: an empty optional inside an engaged one.
std::optional<std::optional<std::string>> optional_text(invoke_call& c, std::string_view command,
                                                        const char* key);
std::optional<std::vector<std::string>> texts(invoke_call& c, std::string_view command,
                                              const char* key);
std::optional<double> number(invoke_call& c, std::string_view command, const char* key);
std::optional<std::uint64_t> unsigned_number(invoke_call& c, std::string_view command,
                                             const char* key);

}  // namespace webshell::core_args
