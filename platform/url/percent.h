// Percent-encode sets and percent-decoding, byte-wise: every byte of a non-ASCII code point
// is in every set, so encoding the UTF-8 bytes one by one equals encoding the code point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace whatwg::detail {

using encode_set = std::array<bool, 256>;

constexpr encode_set make_c0_control_set() {
  encode_set s{};
  for (int b = 0; b < 256; ++b) s[b] = b < 0x20 || b > 0x7e;
  return s;
}

constexpr encode_set with(encode_set s, std::string_view extra) {
  for (char c : extra) s[static_cast<unsigned char>(c)] = true;
  return s;
}

inline constexpr encode_set c0_control_set = make_c0_control_set();
inline constexpr encode_set fragment_set = with(c0_control_set, " \"<>`");
inline constexpr encode_set query_set = with(c0_control_set, " \"#<>");
inline constexpr encode_set special_query_set = with(query_set, "'");
inline constexpr encode_set path_set = with(query_set, "?^`{}");
inline constexpr encode_set userinfo_set = with(path_set, "/:;=@[\\]|");

inline void append_encoded_byte(std::string& out, unsigned char b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(hex[b >> 4]);
  out.push_back(hex[b & 15]);
}

inline void append_encoded(std::string& out, unsigned char b, const encode_set& set) {
  if (set[b])
    append_encoded_byte(out, b);
  else
    out.push_back(static_cast<char>(b));
}

// Copies runs that need no encoding in one go: most URL text is plain.
inline void append_encoded(std::string& out, std::string_view text, const encode_set& set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!set[b]) continue;
    out.append(text.data() + run, i - run);
    append_encoded_byte(out, b);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" with two hex digits becomes the byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace whatwg::detail
