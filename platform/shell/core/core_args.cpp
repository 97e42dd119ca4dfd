// Named arguments of the core groups' commands.
#include "platform/shell/core/core_args.h"

namespace webshell {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return s;
}

namespace core_args {

namespace {

std::string kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// Rejects the call: the member is missing (nullptr) or of the wrong kind.
void refuse(invoke_call& c, std::string_view command, const char* key, const json* v,
            const char* expected) {
  std::string reason = v ? "invalid type: " + kind(*v) + ", expected " + expected
                         : "command " + std::string(command) + " missing required key " + key;
  c.reject(invalid_args_text(key, command, reason));
}

}  // namespace

const json* member(const invoke_call& c, const char* key) {
  auto* v = std::get_if<json>(&c.payload);
  if (!v || !v->is_object()) return nullptr;
  auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

std::optional<std::string> text(invoke_call& c, std::string_view command, const char* key) {
  const json* v = member(c, key);
  if (v && v->is_string()) return v->get<std::string>();
  refuse(c, command, key, v, "a string");
  return std::nullopt;
}

std::optional<std::optional<std::string>> optional_text(invoke_call& c, std::string_view command,
                                                        const char* key) {
  const json* v = member(c, key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (v->is_string()) return std::optional<std::string>(v->get<std::string>());
  refuse(c, command, key, v, "a string or null");
  return std::nullopt;
}

std::optional<std::vector<std::string>> texts(invoke_call& c, std::string_view command,
                                              const char* key) {
  const json* v = member(c, key);
  if (v && v->is_array()) {
    std::vector<std::string> out;
    for (const auto& e : *v) {
      if (!e.is_string()) {
        refuse(c, command, key, &e, "a string");
        return std::nullopt;
      }
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  refuse(c, command, key, v, "a sequence of strings");
  return std::nullopt;
}

std::optional<double> number(invoke_call& c, std::string_view command, const char* key) {
  const json* v = member(c, key);
  if (v && v->is_number()) return v->get<double>();
  refuse(c, command, key, v, "a number");
  return std::nullopt;
}

std::optional<std::uint64_t> unsigned_number(invoke_call& c, std::string_view command,
                                             const char* key) {
  const json* v = member(c, key);
  if (v && v->is_number_integer() && (v->is_number_unsigned() || v->get<std::int64_t>() >= 0))
    return v->get<std::uint64_t>();
  refuse(c, command, key, v, "an unsigned integer");
  return std::nullopt;
}

}  // namespace core_args

}  // namespace webshell
