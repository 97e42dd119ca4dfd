// Prints the colour of pixels of a PNG file: png_pixel FILE X Y [X Y ...]
// One line "R G B A" (decimal) per point. Exit status 1 when the file cannot be read,
// 2 on bad arguments or a point outside the image.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool parse_coord(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && *end == '\0' && end != s && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 2) % 2 != 0) {
    std::fprintf(stderr, "usage: png_pixel FILE X Y [X Y ...]\n");
    return 2;
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, argv[1])) {
    std::fprintf(stderr, "png_pixel: %s: %s\n", argv[1], img.message);
    return 1;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_pixel: %s: %s\n", argv[1], img.message);
    return 1;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    long x, y;
    if (!parse_coord(argv[i], x) || !parse_coord(argv[i + 1], y) || x >= long(img.width) ||
        y >= long(img.height)) {
      std::fprintf(stderr, "png_pixel: point %s,%s is not in the %ux%u image\n", argv[i],
                   argv[i + 1], img.width, img.height);
      return 2;
    }
    const png_byte* p = &px[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    std::printf("%u %u %u %u\n", p[0], p[1], p[2], p[3]);
  }
  return 0;
}
