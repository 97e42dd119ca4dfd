// The root certificates built into the program (generated at build time from
// the public web roots, plus the test root in test builds).
#pragma once

#include <cstddef>
#include <string_view>

namespace http {

// Concatenated PEM certificates; static storage, never changes.
extern const std::string_view embedded_roots_pem;
extern const std::size_t embedded_roots_count;

}  // namespace http
