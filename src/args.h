#pragma once
// Decoding one named argument of a page command, with the bridge's refusal texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "src/tray_entry.h"

namespace drelk {

using webshell::result;

// Each fails with "invalid args `{key}` for command `{command}`: {reason}".
result<std::string> decode_text(const webshell::invoke_call& c, const char* key);
result<std::optional<std::string>> decode_optional_text(const webshell::invoke_call& c, const char* key);
result<bool> decode_bool(const webshell::invoke_call& c, const char* key);
result<std::uint32_t> decode_u32(const webshell::invoke_call& c, const char* key);
result<std::vector<TrayEntry>> decode_tray_entries(const webshell::invoke_call& c, const char* key);

}  // namespace drelk
