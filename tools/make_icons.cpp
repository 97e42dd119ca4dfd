// Draws the application's mark as PNG files of the given sizes:
//   make_icons OUT_DIR
// writes OUT_DIR/32x32.png, OUT_DIR/128x128.png and OUT_DIR/128x128@2x.png (256 px). The mark is
// a dark rounded square with a light ring and a stem, anti-aliased by 4x4 supersampling. The
// output depends on nothing but this file, so the committed icons can be checked against it.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct rgba {
  double r, g, b, a;
};

// Coverage of the mark at a point of the unit square (0..1 both ways): background, ring, stem.
rgba sample(double x, double y) {
  const rgba clear{0, 0, 0, 0};
  const rgba dark{0x18 / 255.0, 0x18 / 255.0, 0x1b / 255.0, 1};
  const rgba light{0xf4 / 255.0, 0xf4 / 255.0, 0xf5 / 255.0, 1};
  // Rounded square with a corner radius of 0.22, inset by 0.03.
  const double inset = 0.03, radius = 0.22;
  double qx = std::fabs(x - 0.5) - (0.5 - inset - radius);
  double qy = std::fabs(y - 0.5) - (0.5 - inset - radius);
  double outside = std::hypot(std::fmax(qx, 0.0), std::fmax(qy, 0.0)) + std::fmin(std::fmax(qx, qy), 0.0) - radius;
  if (outside > 0) return clear;
  // A ring around (0.44, 0.58) and a stem on its right: a lower-case d.
  double d = std::hypot(x - 0.44, y - 0.58);
  if (d >= 0.14 && d <= 0.24) return light;
  if (x >= 0.60 && x <= 0.70 && y >= 0.18 && y <= 0.82) return light;
  return dark;
}

bool write_png(const std::string& path, int size) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
  const int n = 4;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
          rgba c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      unsigned char* out = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
      out[3] = static_cast<unsigned char>(std::lround(a / (n * n) * 255));
      if (a > 0) {
        out[0] = static_cast<unsigned char>(std::lround(r / a * 255));
        out[1] = static_cast<unsigned char>(std::lround(g / a * 255));
        out[2] = static_cast<unsigned char>(std::lround(b / a * 255));
      }
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // No time or text chunks: the same input gives the same bytes.
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * size * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  const std::pair<const char*, int> files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : files) {
    if (!write_png(dir + "/" + name, size)) {
      std::fprintf(stderr, "make_icons: cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
