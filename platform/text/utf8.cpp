#include "platform/text/utf8.h"

namespace utf8 {

step decode(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return {c, 1, true};
  std::size_t len;
  char32_t cp;
  // The second byte's range depends on the first (Unicode Table 3-7): that excludes
  // overlong forms, surrogates and values above U+10FFFF without decoding them.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {replacement, 1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (k >= s.size()) return {replacement, k, false};
    const unsigned char cc = byte(k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (cc < min || cc > max) return {replacement, k, false};
    cp = (cp << 6) | (cc & 0x3F);
  }
  return {cp, len, true};
}

step decode_last(std::string_view s) {
  // A well-formed sequence is at most 4 bytes: try each start that could end exactly here.
  for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len) {
    step st = decode(s.substr(s.size() - len));
    if (st.valid && st.length == len) return st;
    if (static_cast<unsigned char>(s[s.size() - len]) < 0x80 ||
        static_cast<unsigned char>(s[s.size() - len]) >= 0xC0)
      break;  // a lead byte (or ASCII) that does not end here: nothing longer can
  }
  return {replacement, 0, false};
}

bool valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    step st = decode(s.substr(i));
    if (!st.valid) return false;
    i += st.length;
  }
  return true;
}

void append(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = replacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string replace_invalid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    step st = decode(s.substr(i));
    if (st.valid) out.append(s.substr(i, st.length));
    else append(out, replacement);
    i += st.length;
  }
  return out;
}

}  // namespace utf8
