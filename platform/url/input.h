// Input clean-up that the Standard does before the state machine, and UTF-8 repair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace whatwg::detail {

// Strips leading and trailing C0 controls and spaces, removes every tab, LF and CR, and
// replaces each ill-formed UTF-8 sequence with U+FFFD. Returns a view of `input` when nothing
// changes (the common case), else of `scratch`.
std::string_view prepare_input(std::string_view input, std::string& scratch);

// UTF-8 decode without BOM, kept as UTF-8: ill-formed sequences become U+FFFD
// (maximal subparts, as the Encoding Standard's decoder does).
std::string repair_utf8(std::string_view bytes);
// The well-formed UTF-8 sequence of two to four bytes at `p` (p < end, *p >= 0x80): its code
// point and length, or length 0 when the sequence there is ill-formed. Inline: the input
// check runs it once per code point.
struct utf8_sequence {
  char32_t cp;
  std::size_t length;
};
[[gnu::always_inline]] inline utf8_sequence decode_sequence(const unsigned char* p,
                                                            const unsigned char* end) {
  const unsigned b0 = p[0];
  if (b0 < 0xE0) {
    if (b0 < 0xC2 || end - p < 2 || (p[1] & 0xC0) != 0x80) return {0, 0};
    return {static_cast<char32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  }
  if (b0 < 0xF0) {
    if (end - p < 3 || ((p[1] & 0xC0) | (p[2] & 0xC0) << 8) != 0x8080) return {0, 0};
    const char32_t cp = (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, 3};
  }
  if (b0 > 0xF4 || end - p < 4 ||
      ((p[1] & 0xC0) | (p[2] & 0xC0) << 8 | (p[3] & 0xC0) << 16) != 0x808080)
    return {0, 0};
  const char32_t cp = (b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  if (cp < 0x10000 || cp > 0x10FFFF) return {0, 0};
  return {cp, 4};
}

// The same for text known to be well-formed UTF-8, as the prepared input is: no checks.
[[gnu::always_inline]] inline utf8_sequence decode_well_formed(const unsigned char* p) {
  const unsigned b0 = p[0];
  if (b0 < 0xE0) return {static_cast<char32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  if (b0 < 0xF0)
    return {static_cast<char32_t>((b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
  return {static_cast<char32_t>((b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                (p[3] & 0x3F)),
          4};
}

bool is_ascii(std::string_view text);
bool is_well_formed_utf8(std::string_view text);

}  // namespace whatwg::detail
