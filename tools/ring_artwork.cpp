// Build-time generator: the ring artwork, a 1024 x 1024 RGBA PNG of a smooth white ring on a
// fully transparent background.
//   ring_artwork <output.png>
// The menu-bar icon is drawn from the artwork's measurements, so the generator checks them
// before it writes anything: the pixels of alpha 128 or more span columns and rows 202 to
// 821, and on row 512 the first of them at or right of column 512 is column 750.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SIZE = 1024;
// The ring is centred between pixels 511 and 512; pixel x covers [x - 0.5, x + 0.5] around
// its centre x. Along the row and column through the centre the edges fall on pixel borders:
// the outermost opaque pixels are 309.5 from the centre, the innermost 238.5.
constexpr double CENTRE = 511.5;
constexpr double OUTER = 310.0;
constexpr double INNER = 238.0;
// Sub-samples per axis: the edge coverage, and so the alpha, in 1/256 steps.
constexpr int SUB = 16;

std::uint8_t alpha_at(int x, int y) {
  int inside = 0;
  for (int sy = 0; sy < SUB; ++sy) {
    double dy = y - 0.5 + (sy + 0.5) / SUB - CENTRE;
    for (int sx = 0; sx < SUB; ++sx) {
      double dx = x - 0.5 + (sx + 0.5) / SUB - CENTRE;
      double d2 = dx * dx + dy * dy;
      if (d2 <= OUTER * OUTER && d2 >= INNER * INNER) ++inside;
    }
  }
  return static_cast<std::uint8_t>(std::lround(inside * 255.0 / (SUB * SUB)));
}

// The measurements the icon depends on.
bool measurements_hold(const std::vector<std::uint8_t>& px) {
  int minx = SIZE, miny = SIZE, maxx = -1, maxy = -1;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x)
      if (px[(std::size_t(y) * SIZE + x) * 4 + 3] >= 128) {
        if (x < minx) minx = x;
        if (x > maxx) maxx = x;
        if (y < miny) miny = y;
        if (y > maxy) maxy = y;
      }
  int hole = -1;
  for (int x = 512; x <= maxx; ++x)
    if (px[(std::size_t(512) * SIZE + x) * 4 + 3] >= 128) {
      hole = x;
      break;
    }
  bool ok = minx == 202 && maxx == 821 && miny == 202 && maxy == 821 && hole == 750;
  if (!ok)
    std::fprintf(stderr, "ring_artwork: box %d..%d x %d..%d, hole edge %d\n", minx, maxx, miny,
                 maxy, hole);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ring_artwork <output.png>\n");
    return 2;
  }
  std::vector<std::uint8_t> px(std::size_t(SIZE) * SIZE * 4, 0);
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      std::uint8_t a = alpha_at(x, y);
      if (a == 0) continue;  // fully transparent pixels stay (0, 0, 0, 0)
      std::uint8_t* p = &px[(std::size_t(y) * SIZE + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = a;
    }
  if (!measurements_hold(px)) return 1;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = SIZE;
  image.height = SIZE;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, px.data(), SIZE * 4, nullptr)) {
    std::fprintf(stderr, "ring_artwork: cannot write %s: %s\n", argv[1], image.message);
    return 1;
  }
  return 0;
}
