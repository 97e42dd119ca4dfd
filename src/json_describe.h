#pragma once
// The JSON reader's descriptions of a mismatch, shared by the argument decoders and the
// tray-row reader.
#include <string>

#include <nlohmann/json.hpp>

namespace drelk {

// The value's JSON type and, for a boolean, a number or a string, the value itself:
// `string "3"`, "boolean `true`", "integer `-1`", "floating point `2.5`", "null", "map",
// "sequence".
std::string describe_json(const nlohmann::json& v);

// "invalid type: {described value}, expected {what}"
std::string invalid_type(const nlohmann::json& v, const std::string& expected);
// "invalid value: {described value}, expected {what}"
std::string invalid_value(const nlohmann::json& v, const std::string& expected);

}  // namespace drelk
