// PNG decoding through libpng's simplified reader, which converts every colour type, depth
// and interlacing to 8-bit RGBA.
#include "platform/shell/png.h"

#include <png.h>

#include <string>

namespace webshell {

result<rgba_image> decode_png(const std::uint8_t* bytes, std::size_t size) {
  // A null pointer or zero size is refused here, before libpng sees any input.
  if (!bytes || size == 0) return failure("the PNG data is empty");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    std::string why = image.message;
    png_image_free(&image);
    return failure("not a readable PNG: " + why);
  }
  // The pixel count is taken in 64 bits so it cannot wrap: 65536 x 65536 gives 4294967296, which
  // is then checked against png_max_pixels before any buffer is sized.
  if (image.width == 0 || image.height == 0 ||
      std::uint64_t(image.width) * image.height > png_max_pixels) {
    png_image_free(&image);
    return failure("the PNG's size " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + " is out of range");
  }
  // The format is set after the header read, so libpng converts whatever the file holds to RGBA
  // when it finishes.
  image.format = PNG_FORMAT_RGBA;
  rgba_image out;
  out.width = image.width;
  out.height = image.height;
  // With RGBA the size is width * height * 4 bytes, e.g. 3 x 2 pixels gives 24.
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng work out the packed stride itself.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return failure("the PNG cannot be decoded: " + why);
  }
  return out;
}

}  // namespace webshell
