// Domain to ASCII by UTS #46 as the URL Standard runs it: non-transitional, CheckBidi and
// CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off. The caller takes
// the fast path for plain ASCII domains (lower-casing only); this one also tells whether the
// result holds a forbidden domain code point, found as the labels are written.
#pragma once

#include <string>
#include <string_view>

namespace whatwg::detail {

enum class domain_result : unsigned char {
  ok,
  invalid,    // processing records an error or gives ""
  forbidden,  // `out` is the domain, and holds a forbidden domain code point
};

// `domain` is well-formed UTF-8.
domain_result domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace whatwg::detail
