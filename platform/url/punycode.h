// Punycode (RFC 3492) for IDNA labels, on code points. Both fail on overflow rather than
// wrap, so hostile labels of any length are safe.
#pragma once

#include <string>
#include <string_view>

namespace whatwg::detail {

// Appends the encoding of `label` (without "xn--") to `out`.
bool punycode_encode(std::u32string_view label, std::string& out);

// The same for a label of at most punycode_short_label code points, written to `out`, which
// has room for punycode_short_room bytes: no string to grow. Returns the end of what it
// wrote, or nullptr for a code point beyond U+10FFFF (which punycode_encode refuses).
inline constexpr std::size_t punycode_short_label = 64;
inline constexpr std::size_t punycode_short_room = punycode_short_label * 8 + 1;
char* punycode_encode_short(std::u32string_view label, char* out);

// Decodes `ascii` (the part after "xn--"). False on a non-basic code point before the last
// '-', a bad digit (a leading '-' that is the only one is no delimiter), overflow or a result
// outside the code point range.
bool punycode_decode(std::string_view ascii, std::u32string& out);

}  // namespace whatwg::detail
