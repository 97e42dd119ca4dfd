/*
 * Decodes the named arguments of a page command from its JSON payload into typed values, and
 * builds refusal text naming the command's own part and the key when the payload is bytes, a key
 * is missing, or a value has the wrong type or range. find_member looks a key up without requiring
 * it to be there. arg_member turns absence into a refusal, and the typed decoders build on it.
 * arg_optional_text instead accepts absence and null. Both unsigned decoders share one template,
 * which checks the range and uses the call's record of whole numbers too wide for 64 bits to quote
 * them as the page wrote them.
 */
#include "platform/shell/arguments.h"

#include <limits>

#include "platform/shell/refusal.h"

namespace webshell {

namespace {

// A facility's command is named by its own part: "open_url" of "plugin:opener|open_url".
std::string_view own_name(const invoke_call& c) {
  std::string_view name = c.command;
  if (name.starts_with("plugin:")) {
    // Only the text after the first '|' is kept. A "plugin:" command with no bar keeps its whole
    // name, prefix included, and any other command is returned unchanged.
    if (auto bar = name.find('|'); bar != std::string_view::npos) name.remove_prefix(bar + 1);
  }
  return name;
}

// The member, nullptr when missing (or the payload is no object); a refusal for bytes.
result<const json*> find_member(const invoke_call& c, std::string_view key) {
  const json* payload = std::get_if<json>(&c.payload);
  // A bytes payload is refused for every key, even one that arg_optional_text would let be absent.
  if (!payload) return failure(refuse_arg(c, key, bytes_payload_reason(own_name(c), key)));
  // A payload that is JSON but no object reads as having no members, so arg_member reports a
  // missing key rather than a type error.
  if (!payload->is_object()) return result<const json*>(nullptr);
  auto it = payload->find(key);
  return result<const json*>(it == payload->end() ? nullptr : &*it);
}

// The number as the page wrote it, when it was a whole number too wide for 64 bits.
const std::string* wide_integer(const invoke_call& c, std::string_view key) {
  // A linear scan of the call's pairs; the first pair with this key wins.
  for (auto& [k, text] : c.wide_integers)
    if (k == key) return &text;
  return nullptr;
}

// Accepts non-negative whole numbers that fit T. For T = uint32_t, 4294967296 is refused as an
// invalid value; for uint64_t the range test never fires.
template <class T>
result<T> unsigned_arg(const invoke_call& c, std::string_view key, const char* expected) {
  auto m = arg_member(c, key);
  if (!m) return m.take_error();
  const json& v = *m.value();
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max())
      return failure(refuse_arg(c, key, invalid_value_reason(v, expected)));
    return result<T>(static_cast<T>(n));
  }
  if (v.is_number_integer()) {
    // Only "-0" is a signed integer that is not negative.
    if (v.get<std::int64_t>() == 0) return result<T>(T{0});
    return failure(refuse_arg(c, key, invalid_value_reason(v, expected)));
  }
  // A whole number wider than 64 bits arrives as a float. When the page's text was recorded, the
  // refusal quotes it as an integer instead of reporting a float.
  if (v.is_number_float()) {
    if (const std::string* written = wide_integer(c, key))
      return failure(refuse_arg(c, key, described_invalid_value("integer `" + *written + "`", expected)));
  }
  // Strings, booleans, null and fractional numbers such as 1.5 all end here with a type refusal.
  return failure(refuse_arg(c, key, invalid_type_reason(v, expected)));
}

}  // namespace

std::string refuse_arg(const invoke_call& c, std::string_view key, std::string_view reason) {
  return invalid_args_text(own_name(c), key, reason);
}

result<const json*> arg_member(const invoke_call& c, std::string_view key) {
  auto m = find_member(c, key);
  // Success with nullptr means the key is absent; a bytes refusal from find_member passes through
  // unchanged.
  if (m && !m.value()) return failure(refuse_arg(c, key, missing_key_reason(own_name(c), key)));
  return m;
}

result<std::string> arg_text(const invoke_call& c, std::string_view key) {
  auto m = arg_member(c, key);
  if (!m) return m.take_error();
  if (!m.value()->is_string())
    return failure(refuse_arg(c, key, invalid_type_reason(*m.value(), "a string")));
  return result<std::string>::success(m.value()->get<std::string>());
}

result<std::optional<std::string>> arg_optional_text(const invoke_call& c, std::string_view key) {
  using opt = std::optional<std::string>;
  auto m = find_member(c, key);
  if (!m) return m.take_error();
  const json* v = m.value();
  // Absent and null both give an empty optional; any other non-string is refused.
  if (!v || v->is_null()) return result<opt>::success(opt());
  if (!v->is_string())
    return failure(refuse_arg(c, key, invalid_type_reason(*v, "a string or null")));
  return result<opt>::success(opt(v->get<std::string>()));
}

result<bool> arg_bool(const invoke_call& c, std::string_view key) {
  auto m = arg_member(c, key);
  if (!m) return m.take_error();
  if (!m.value()->is_boolean())
    return failure(refuse_arg(c, key, invalid_type_reason(*m.value(), "a boolean")));
  return result<bool>(m.value()->get<bool>());
}

result<std::uint32_t> arg_u32(const invoke_call& c, std::string_view key) {
  return unsigned_arg<std::uint32_t>(c, key, "an unsigned 32-bit integer");
}

result<std::uint64_t> arg_u64(const invoke_call& c, std::string_view key) {
  return unsigned_arg<std::uint64_t>(c, key, "an unsigned 64-bit integer");
}

}  // namespace webshell
