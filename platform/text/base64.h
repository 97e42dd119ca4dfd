#pragma once
// Standard base64 (RFC 4648 alphabet with '+' and '/'), decoded in one place for every reader.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace base64 {

enum class padding {
  // Whole groups of four with '=' only as the last one or two characters, and unused bits of
  // the last group zero: one text per byte string, as signatures and keys are written.
  required,
  // Trailing '=' are ignored and may be missing, as the page's own encoder may leave them.
  optional,
};

// The bytes, or nothing when the text is not base64 in the given form. Empty text is empty.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, padding form);

}  // namespace base64
