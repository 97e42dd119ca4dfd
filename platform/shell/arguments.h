#pragma once
// Decoding one named argument of a page command: the member of the payload object whose key
// is the argument's name. Every failure is the bridge's refusal text for that key and
// command ("invalid args `{key}` for command `{command}`: {reason}"), so a page sees the same
// wording from every command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/shell.h"

namespace webshell {

result<std::string> arg_text(const invoke_call& c, std::string_view key);
// Absent when the member is missing or null.
result<std::optional<std::string>> arg_optional_text(const invoke_call& c, std::string_view key);
result<bool> arg_bool(const invoke_call& c, std::string_view key);
// Judged as written: a fraction or an exponent is a wrong type even when the value is whole;
// a whole number out of range (negative, or beyond 64 bits) is an invalid value.
result<std::uint32_t> arg_u32(const invoke_call& c, std::string_view key);
result<std::uint64_t> arg_u64(const invoke_call& c, std::string_view key);
// The member itself, for a reader of the caller's own (whose failure is wrapped with
// refuse_arg); fails when the member is missing or the payload is bytes.
result<const json*> arg_member(const invoke_call& c, std::string_view key);
// The refusal of the key with the reason.
std::string refuse_arg(const invoke_call& c, std::string_view key, std::string_view reason);

}  // namespace webshell
