// WHATWG URL parsing: text in, URL record out, or one short error text.
//
// The parser does every input step itself (trimming C0 controls and spaces, dropping tabs
// and newlines), so callers pass the text exactly as they got it. Input is UTF-8; invalid
// sequences become U+FFFD where they are percent-encoded. A domain that is ASCII after
// percent-decoding is only lower-cased ("xn--" labels in it are taken as they are); any other
// goes through UTS #46 domain to ASCII, which decodes and checks its "xn--" labels.
//
// Error texts (parse_result::error):
//   "empty host"                          a special URL with an empty host, or "user@" with
//                                         no host after it
//   "invalid international domain name"   the host fails domain to ASCII (UTS #46)
//   "invalid port number"                 the port is not a number in 0..65535
//   "invalid IPv4 address"                the host ends in a number but is no IPv4 address
//   "invalid IPv6 address"                a bracketed host that is no IPv6 address
//   "invalid domain character"            a domain holds a forbidden domain code point
//   "invalid host character"              an opaque host (non-special URL) holds a forbidden
//                                         host code point
//   "relative URL without a base"         no scheme and no base URL
//   "relative URL with a cannot-be-a-base base"
//                                         no scheme and the base has an opaque path
//   "invalid base URL"                    the base given as text does not parse
//   "URLs more than 4 GB are not supported"
//                                         input (or result) longer than 4 GiB - 1 bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace whatwg {

// What the host is; none for URLs without one ("mailto:x", "/path" after a non-special
// base without a host).
enum class host_kind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

struct url_record {
  std::string scheme;  // lower case, without ':'
  std::string username;
  std::string password;
  host_kind host_type = host_kind::none;
  // Serialised: lower-case ASCII domain, dotted IPv4, "[compressed IPv6]", percent-encoded
  // opaque host, or "" (empty host, and no host at all).
  std::string host;
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  // Serialised path: an opaque path as it is, else each segment preceded by '/'
  // ("" is the empty path, "/" one empty segment).
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

struct parse_result {
  std::optional<url_record> value;
  std::string error;  // set when value is empty

  bool ok() const { return value.has_value(); }
};

// The error texts, for callers that tell failures apart.
inline constexpr std::string_view empty_host = "empty host";
inline constexpr std::string_view bad_idna = "invalid international domain name";
inline constexpr std::string_view bad_port = "invalid port number";
inline constexpr std::string_view bad_ipv4 = "invalid IPv4 address";
inline constexpr std::string_view bad_ipv6 = "invalid IPv6 address";
inline constexpr std::string_view bad_domain_character = "invalid domain character";
inline constexpr std::string_view bad_host_character = "invalid host character";
inline constexpr std::string_view no_base = "relative URL without a base";
inline constexpr std::string_view opaque_base = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view bad_base = "invalid base URL";
inline constexpr std::string_view too_long = "URLs more than 4 GB are not supported";

parse_result parse(std::string_view input, const url_record* base = nullptr);

// Parses base first; when the base fails, the result is "invalid base URL".
parse_result parse(std::string_view input, std::string_view base);

// ftp, file, http, https, ws, wss.
bool is_special(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

std::string href(const url_record& url);

// Web-API spellings of the components.
std::string protocol(const url_record& url);        // "https:"
std::string host_with_port(const url_record& url);  // URL API "host"
std::string hostname(const url_record& url);
std::string port_text(const url_record& url);  // URL API "port": "" when absent
std::string pathname(const url_record& url);
std::string search(const url_record& url);  // "" or "?query"
std::string hash(const url_record& url);    // "" or "#fragment"
// "scheme://host[:port]" for http(s), ws(s), ftp and blob: URLs of those; else "null".
std::string origin(const url_record& url);

}  // namespace whatwg
