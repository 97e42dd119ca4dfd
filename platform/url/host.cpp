#include "platform/url/host.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/url/forbidden.h"
#include "platform/url/idna.h"
#include "platform/url/input.h"
#include "platform/url/percent.h"

namespace whatwg::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One IPv4 part: decimal, octal ("0" prefix) or hex ("0x" prefix). Values above 2^32 are
// clamped to 2^32 + 1, which every later check rejects. nullopt when not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  constexpr std::uint64_t cap = (1ull << 32) + 1;
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0 || d >= radix || (radix == 10 && !is_digit(c)) || (radix == 8 && !is_digit(c)))
      return std::nullopt;
    value = value * radix + d;
    if (value > cap) value = cap;
  }
  return value;
}

// The last dot-separated part (ignoring one trailing empty part).
bool ends_in_a_number(std::string_view s) {
  if (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
    if (s.empty()) return false;
  }
  std::size_t dot = s.rfind('.');
  std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  // Decimal, octal and hexadecimal numbers all start with a digit: a label that does not is
  // no number, whatever the rest of it holds.
  if (last.empty() || !is_digit(last[0])) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);  // "1.2.3.4." keeps four parts
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (count == 4) return std::nullopt;
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers[count - 1] >= (1ull << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialise_ipv4(std::uint32_t a) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((a >> (8 * i)) & 0xff);
    if (i) out.push_back('.');
  }
  return out;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  auto eof = [&] { return p >= s.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && !eof() && hex_value(at(p)) >= 0) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !eof()) {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (eof() || !is_digit(at(p))) return std::nullopt;
        while (!eof() && is_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (!eof() && at(p) == ':') {
      ++p;
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& a) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    unsigned v = a[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 15;
      if (d || started || shift == 0) {
        out.push_back(hex[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

host_result parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return {bad_ipv6};
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return {bad_ipv6};
    return {{}, host_kind::ipv6, serialise_ipv6(*address)};
  }
  if (opaque) {
    for (char c : input)
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return {bad_host_character};
    std::string out;
    out.reserve(input.size());
    append_encoded(out, input, c0_control_set);
    return {{}, out.empty() ? host_kind::empty : host_kind::opaque, std::move(out)};
  }

  // An ASCII domain without '%' is only lower-cased, in one pass with the forbidden-code-
  // point check: the common case. Everything else is decoded and goes through UTS #46.
  // A domain of ordinary length is lower-cased on the stack and copied once it is known to
  // be plain, so that one which is not costs no allocation before domain to ASCII's own.
  std::string ascii;
  char short_domain[128];
  char* const lowered = input.size() <= sizeof short_domain
                            ? short_domain
                            : (ascii.resize(input.size()), ascii.data());
  bool plain = true, forbidden = false;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b >= 0x80 || b == '%') {
      plain = false;
      break;
    }
    forbidden = forbidden || forbidden_domain_bytes[b];
    lowered[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  // The domain as lower-cased: on the stack while it is plain and short.
  std::string_view text(lowered, input.size());
  if (!plain) {
    forbidden = false;  // the bytes seen so far may still be percent-encoded or remapped
    // Copies only for a '%'; without one, the byte that stopped the scan was not ASCII.
    // Percent-decoding can make ill-formed UTF-8, which domain to ASCII does not take: its
    // decoder would turn it into U+FFFD, which it refuses.
    std::string decoded;
    std::string_view domain = input;
    const bool percent = domain.find('%') != std::string_view::npos;
    if (percent) domain = decoded = percent_decode(domain);
    if (percent && is_ascii(domain)) {
      ascii.assign(domain);
      for (char& c : ascii) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        forbidden |= forbidden_domain_bytes[static_cast<unsigned char>(c)];
      }
    } else if (percent && !is_well_formed_utf8(domain)) {
      return {bad_idna};
    } else {
      const domain_result r = domain_to_ascii(domain, ascii);
      if (r == domain_result::invalid) return {bad_idna};
      forbidden = r == domain_result::forbidden;
    }
    text = ascii;
  }
  if (forbidden) return {bad_domain_character};
  if (ends_in_a_number(text)) {
    auto ipv4 = parse_ipv4(text);
    if (!ipv4) return {bad_ipv4};
    return {{}, host_kind::ipv4, serialise_ipv4(*ipv4)};
  }
  if (text.data() == short_domain) return {{}, host_kind::domain, std::string(text)};
  return {{}, host_kind::domain, std::move(ascii)};
}

}  // namespace whatwg::detail
