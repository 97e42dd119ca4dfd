// Internal to the URL pattern code: the tokenizer and the pattern-string parser, shared by
// the constructor-string parser and the component compiler.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/pattern.h"

namespace whatwg::detail {

enum class token_type : std::uint8_t {
  open, close, regexp, name, chr, escaped_chr, other_modifier, asterisk, end, invalid_chr
};

struct token {
  token_type type = token_type::invalid_chr;
  std::size_t index = 0;  // byte offset of the token in the input
  std::string value;
};

enum class tokenize_policy : std::uint8_t { strict, lenient };

// Fails (nullopt, with error set) only under the strict policy.
std::optional<std::vector<token>> tokenize(std::string_view input, tokenize_policy policy,
                                           std::string& error);

struct part_options {
  char delimiter = 0;  // 0: none
  char prefix = 0;     // 0: none
};

// Validates and encodes one piece of fixed text of a component; nullopt on bad input.
using encoding_callback = std::function<std::optional<std::string>(std::string_view)>;

// A component's pattern string into parts; nullopt with error set on bad input.
std::optional<std::vector<pattern_part>> parse_pattern_string(std::string_view input,
                                                              const part_options& options,
                                                              const encoding_callback& encode,
                                                              std::string& error);

// Length in bytes of the UTF-8 sequence that starts with this byte (input is well formed).
inline std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace whatwg::detail
