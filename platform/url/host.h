// The host parser: domains (through IDNA), IPv4 in all its number forms, IPv6, opaque hosts.
#pragma once

#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace whatwg::detail {

struct host_result {
  std::string_view error;  // empty on success
  host_kind kind = host_kind::none;
  std::string text{};  // the host as serialised
};

// `input` is the raw host text from the URL (still percent-encoded), well-formed UTF-8 as all
// of the prepared input is; `opaque` for hosts of non-special URLs.
host_result parse_host(std::string_view input, bool opaque);

}  // namespace whatwg::detail
