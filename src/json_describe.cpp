/*
 * Renders a JSON value as the short phrase used in decoder error messages, and wraps that phrase
 * into "invalid type" and "invalid value" texts.
 */
#include "src/json_describe.h"

namespace drelk {

std::string describe_json(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // The string is dumped compactly with its quotes and escapes; invalid UTF-8 is replaced
    // instead of raising an error.
    case nlohmann::json::value_t::string: return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::array: return "sequence";
    // Binary values, and any type not named above, are described as bytes.
    default: return "bytes";
  }
}

std::string invalid_type(const nlohmann::json& v, const std::string& expected) {
  return "invalid type: " + describe_json(v) + ", expected " + expected;
}

std::string invalid_value(const nlohmann::json& v, const std::string& expected) {
  return "invalid value: " + describe_json(v) + ", expected " + expected;
}

}  // namespace drelk
