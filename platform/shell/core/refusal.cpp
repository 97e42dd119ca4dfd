/*
 * Builds the refusal and error texts the bridge sends back to a page by joining fixed fragments
 * with a command, key, reason or short description of a JSON value. The *_reason functions build
 * the reason part that invalid_args_text wraps with the key and the command. invalid_type_reason
 * and invalid_value_reason first turn the offending value into words through describe_json.
 */
#include "platform/shell/refusal.h"

namespace webshell {

namespace {

// The total size is summed first so the result is reserved once and the appends never reallocate.
std::string join(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out += p;
  return out;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return join({"Command ", command, " not allowed by ACL"});
}

std::string not_found_text(std::string_view command) {
  return join({"Command ", command, " not found"});
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  // E.g. command "open", key "url" and reason "r" give "invalid args `url` for command `open`: r".
  return join({"invalid args `", key, "` for command `", command, "`: ", reason});
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return join({"command ", command, " missing required key ", key});
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return join({"command ", command, " expected a value for key ", key,
               " but the IPC call used a bytes payload"});
}

std::string described_invalid_type(std::string_view described, std::string_view expected) {
  return join({"invalid type: ", described, ", expected ", expected});
}

std::string invalid_type_reason(const nlohmann::json& v, std::string_view expected) {
  return described_invalid_type(describe_json(v), expected);
}

std::string described_invalid_value(std::string_view described, std::string_view expected) {
  return join({"invalid value: ", described, ", expected ", expected});
}

std::string invalid_value_reason(const nlohmann::json& v, std::string_view expected) {
  return described_invalid_value(describe_json(v), expected);
}

std::string invalid_length_reason(std::size_t n, std::string_view expected) {
  return join({"invalid length ", std::to_string(n), ", expected ", expected});
}

std::string describe_json(const nlohmann::json& v) {
  using t = nlohmann::json::value_t;
  // The dump has no indent and no ASCII escaping, and it replaces invalid UTF-8 instead of
  // throwing, so a string with bad bytes still gets described.
  auto text = [&] { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  switch (v.type()) {
    case t::null: return "null";
    case t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // dump keeps the quotes, so "abc" becomes: string "abc".
    case t::string: return "string " + text();
    case t::number_integer:
    case t::number_unsigned: return "integer `" + text() + "`";
    case t::number_float: return "floating point `" + text() + "`";
    case t::object: return "map";
    case t::array: return "sequence";
    // The remaining value types, binary among them, are all described as bytes.
    default: return "bytes";
  }
}

}  // namespace webshell
