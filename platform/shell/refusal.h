#pragma once
// The bridge's refusal texts, written once: pages match on their outer wording, so every
// command of the shell, its facilities and the application refuses through these.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webshell {

// "Command {command} not allowed by ACL": the command authority refused the call.
std::string not_allowed_text(std::string_view command);
// "Command {command} not found": permitted, but nobody handles the name.
std::string not_found_text(std::string_view command);

// "invalid args `{key}` for command `{command}`: {reason}": a named argument did not decode.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// The reasons inside invalid_args_text.
// "command {command} missing required key {key}"
std::string missing_key_reason(std::string_view command, std::string_view key);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_reason(std::string_view command, std::string_view key);
// "invalid type: {described value}, expected {expected}"
std::string described_invalid_type(std::string_view described, std::string_view expected);
std::string invalid_type_reason(const nlohmann::json& v, std::string_view expected);
// "invalid value: {described value}, expected {expected}"
std::string described_invalid_value(std::string_view described, std::string_view expected);
std::string invalid_value_reason(const nlohmann::json& v, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length_reason(std::size_t n, std::string_view expected);

// The JSON reader's name for a value: "null", "boolean `true`", "integer `-1`",
// "floating point `2.5`", `string "3"`, "map", "sequence", "bytes".
std::string describe_json(const nlohmann::json& v);

}  // namespace webshell
