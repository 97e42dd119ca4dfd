// The core groups' named arguments.
#include "platform/shell/core/core_args.h"

#include "platform/shell/arguments.h"
#include "platform/shell/refusal.h"

namespace webshell::core_args {

namespace {

// Turns a result into an optional and rejects the call with the error text on failure. A caller
// that gets nullopt must only return, since the call is already answered.
template <class T>
std::optional<T> take(invoke_call& c, result<T> r) {
  if (r) return std::move(r).value();
  c.reject(r.error());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> text(invoke_call& c, std::string_view key) {
  return take(c, arg_text(c, key));
}

std::optional<std::optional<std::string>> optional_text(invoke_call& c, std::string_view key) {
  return take(c, arg_optional_text(c, key));
}

// Requires an array whose elements are all strings. In ["a", 2], the 2 is refused with its own
// type. An empty array gives an empty vector.
std::optional<std::vector<std::string>> texts(invoke_call& c, std::string_view key) {
  auto m = arg_member(c, key);
  if (!m) {
    c.reject(m.error());
    return std::nullopt;
  }
  const json& v = *m.value();
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& e : v) {
      if (!e.is_string()) {
        c.reject(refuse_arg(c, key, invalid_type_reason(e, "a string")));
        return std::nullopt;
      }
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  c.reject(refuse_arg(c, key, invalid_type_reason(v, "a sequence of strings")));
  return std::nullopt;
}

std::optional<double> number(invoke_call& c, std::string_view key) {
  auto m = arg_member(c, key);
  if (!m) {
    c.reject(m.error());
    return std::nullopt;
  }
  // Integers and floats alike are read as a double; booleans and numeric strings are refused.
  if (m.value()->is_number()) return m.value()->get<double>();
  c.reject(refuse_arg(c, key, invalid_type_reason(*m.value(), "a number")));
  return std::nullopt;
}

// Follows arg_u64's rules: non-negative whole numbers, with -0 read as 0.
std::optional<std::uint64_t> unsigned_number(invoke_call& c, std::string_view key) {
  return take(c, arg_u64(c, key));
}

}  // namespace webshell::core_args
