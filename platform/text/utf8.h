#pragma once
// UTF-8 as the Unicode Standard defines it (no overlong forms, no surrogates, nothing above
// U+10FFFF), with its rule for replacing ill-formed input: each maximal subpart of an
// ill-formed sequence becomes one U+FFFD, as browsers decode.
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// One step of decoding at the front of s: the code point and the bytes it took. An
// ill-formed sequence gives valid = false, the replacement character and the length of its
// maximal subpart (at least 1), so decoding always moves on. s must not be empty.
struct step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
step decode(std::string_view s);

// The last code point of s, when s ends in a well-formed sequence; length 0 otherwise.
step decode_last(std::string_view s);

bool valid(std::string_view s);

// s with every ill-formed subpart replaced by U+FFFD.
std::string replace_invalid(std::string_view s);

// Appends the code point's UTF-8 form (surrogates and values above U+10FFFF as U+FFFD).
void append(std::string& out, char32_t cp);

}  // namespace utf8
