#pragma once
// Named arguments of the facilities' commands, and the bridge's text for a missing or
// mistyped one.
#include <string>
#include <string_view>

#include "platform/shell/shell.h"

namespace facilities {

// The member of the call's JSON object, or null when there is none.
inline const webshell::json* arg(const webshell::invoke_call& call, const char* key) {
  auto* v = std::get_if<webshell::json>(&call.payload);
  if (!v || !v->is_object()) return nullptr;
  auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

// "invalid args `{key}` for command `{command}`: command {command} missing required key {key}"
inline std::string missing_arg(std::string_view command, std::string_view key) {
  std::string c(command), k(key);
  return "invalid args `" + k + "` for command `" + c + "`: command " + c +
         " missing required key " + k;
}

}  // namespace facilities
