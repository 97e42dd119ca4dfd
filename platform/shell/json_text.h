#pragma once
// JSON text written by hand where a value is small and known: the same text to_json_text
// gives for the same value, without building the value first.
#include <string>
#include <string_view>

namespace webshell {

// Appends s as a JSON string: quoted, with '"', '\\' and control characters escaped, and
// every ill-formed UTF-8 subpart replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view s);

}  // namespace webshell
