#pragma once
// Reading page-supplied JSON text without recursion: nesting is limited before anything is
// built (copying, printing and comparing a value recurse, so a value nested thousands deep
// would overflow a thread's stack later), and whole numbers too wide for 64 bits are noted
// as written, since the value can only hold them as floating point.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/status.h"

namespace webshell {

// The deepest nesting of arrays and objects a page may send ("[]" is 1, a scalar 0).
inline constexpr std::size_t max_json_depth = 512;

// "nested deeper than 512 levels"
std::string too_deep_reason();

struct json_read {
  nlohmann::json value;
  // Members written as whole numbers beyond 64 bits: key and text (see json_options).
  std::vector<std::pair<std::string, std::string>> wide_integers;
};

struct json_options {
  std::size_t max_depth = max_json_depth;
  // Whose members' wide whole numbers are noted: the root object's (nullopt), or those of the
  // object under this key of the root object.
  std::optional<std::string> members_of;
};

// The value, or "too deep" (too_deep_reason()) or "not JSON" (a reason from the parser).
result<json_read> read_json(std::string_view text, const json_options& opts = {});

// True when v nests deeper than limit; walks the value without recursion.
bool nests_deeper_than(const nlohmann::json& v, std::size_t limit);

}  // namespace webshell
