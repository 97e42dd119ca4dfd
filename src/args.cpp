#include "src/args.h"

#include "src/json_describe.h"

namespace drelk {

namespace {

using json = nlohmann::json;

std::string refusal(const webshell::invoke_call& c, const char* key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + c.command + "`: " + reason;
}

// The member, nullptr when missing; an error text for a byte payload.
result<const json*> find_member(const webshell::invoke_call& c, const char* key) {
  const json* payload = std::get_if<json>(&c.payload);
  if (!payload)
    return webshell::failure(refusal(c, key, "command " + c.command + " expected a value for key " +
                                               key + " but the IPC call used a bytes payload"));
  if (!payload->is_object()) return static_cast<const json*>(nullptr);
  auto it = payload->find(key);
  return it == payload->end() ? nullptr : &*it;
}

std::string missing(const webshell::invoke_call& c, const char* key) {
  return refusal(c, key, "command " + c.command + " missing required key " + key);
}

// Finds a required member, or the refusal.
result<const json*> required(const webshell::invoke_call& c, const char* key) {
  auto m = find_member(c, key);
  if (m && !m.value()) return webshell::failure(missing(c, key));
  return m;
}

}  // namespace

result<std::string> decode_text(const webshell::invoke_call& c, const char* key) {
  auto m = required(c, key);
  if (!m) return webshell::failure(m.error());
  if (!m.value()->is_string()) return webshell::failure(refusal(c, key, invalid_type(*m.value(), "a string")));
  return result<std::string>::success(m.value()->get<std::string>());
}

result<std::optional<std::string>> decode_optional_text(const webshell::invoke_call& c, const char* key) {
  auto m = find_member(c, key);
  if (!m) return webshell::failure(m.error());
  const json* v = m.value();
  using text = std::optional<std::string>;
  if (!v || v->is_null()) return result<text>::success(std::nullopt);
  if (!v->is_string()) return webshell::failure(refusal(c, key, invalid_type(*v, "a string or null")));
  return result<text>::success(v->get<std::string>());
}

result<bool> decode_bool(const webshell::invoke_call& c, const char* key) {
  auto m = required(c, key);
  if (!m) return webshell::failure(m.error());
  if (!m.value()->is_boolean()) return webshell::failure(refusal(c, key, invalid_type(*m.value(), "a boolean")));
  return m.value()->get<bool>();
}

result<std::uint32_t> decode_u32(const webshell::invoke_call& c, const char* key) {
  auto m = required(c, key);
  if (!m) return webshell::failure(m.error());
  const json& v = *m.value();
  const char* expected = "an unsigned 32-bit integer";
  // Numbers are judged as written: a fraction or an exponent makes a float, even when whole.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull) return webshell::failure(refusal(c, key, invalid_value(v, expected)));
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) return webshell::failure(refusal(c, key, invalid_value(v, expected)));
  return webshell::failure(refusal(c, key, invalid_type(v, expected)));
}

result<std::vector<TrayEntry>> decode_tray_entries(const webshell::invoke_call& c, const char* key) {
  auto m = required(c, key);
  if (!m) return webshell::failure(m.error());
  auto rows = read_tray_entries(*m.value());
  if (!rows) return webshell::failure(refusal(c, key, rows.error()));
  return rows;
}

}  // namespace drelk
