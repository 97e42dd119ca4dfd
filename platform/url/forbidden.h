// The code points a host or a domain may not hold, all of them ASCII: for the host parser,
// and for domain to ASCII, which checks the labels it writes as it writes them.
#pragma once

#include <array>

namespace whatwg::detail {

constexpr bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

inline constexpr std::array<bool, 256> forbidden_domain_bytes = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = is_forbidden_domain_byte(static_cast<unsigned char>(b));
  return t;
}();

}  // namespace whatwg::detail
