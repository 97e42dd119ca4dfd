// Domain to ASCII by UTS #46 as the URL Standard runs it: non-transitional, CheckBidi and
// CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off. The caller takes
// the fast path for plain ASCII domains (lower-casing only) and checks the result for
// forbidden domain code points.
#pragma once

#include <string>
#include <string_view>

namespace whatwg::detail {

// False when processing records an error or gives "", and for ill-formed UTF-8 in `domain`
// (decoding makes it U+FFFD, which UTS #46 disallows).
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace whatwg::detail
