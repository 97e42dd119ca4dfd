#pragma once
// Decoding an embedded PNG into RGBA pixels.
#include <cstddef>
#include <cstdint>

#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace webshell {

// Images larger than this many pixels are refused rather than allocated.
inline constexpr std::uint64_t png_max_pixels = std::uint64_t(1) << 26;

// Decodes the PNG into 8-bit RGBA rows, top to bottom, whatever its own colour type and
// depth; fails with the decoder's description of the fault.
result<rgba_image> decode_png(const std::uint8_t* bytes, std::size_t size);

}  // namespace webshell
