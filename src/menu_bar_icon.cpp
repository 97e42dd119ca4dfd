// The icon is computed in 32-bit floats exactly as written: this file is compiled without
// contraction of multiply-adds, so every product is rounded before the sum it feeds.
#include "src/menu_bar_icon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/shell/png.h"

extern const unsigned char ring_artwork_png[];
extern const std::size_t ring_artwork_png_size;

namespace drelk {

namespace {

// The 32-bit float nearest to each decimal.
constexpr float T_MIN = 0.08f, T_MAX = 0.35f, T_SCALE = 1.45f, T_LOW = 0.13f, T_HIGH = 0.18f;
constexpr float THICKNESS_SPAN = 38.72f, OUTER = 19.36f, CENTRE = 21.5f;

struct box {
  std::int32_t minx, miny, maxx, maxy;
};

// The alpha byte of (x, y), or -1 when it lies outside the pixel bytes.
int alpha_at(const webshell::rgba_image& a, std::int64_t x, std::int64_t y) {
  std::int64_t w = static_cast<std::int32_t>(a.width);
  std::int64_t i = (y * w + x) * 4 + 3;
  if (i < 0 || static_cast<std::uint64_t>(i) >= a.pixels.size()) return -1;
  return a.pixels[static_cast<std::size_t>(i)];
}

// A fully transparent icon.
webshell::rgba_image blank_icon() {
  webshell::rgba_image icon;
  icon.width = icon.height = MENU_BAR_ICON_SIZE;
  icon.pixels.assign(std::size_t(MENU_BAR_ICON_SIZE) * MENU_BAR_ICON_SIZE * 4, 0);
  return icon;
}

}  // namespace

std::optional<float> ring_inner_radius(const webshell::rgba_image& a) {
  // Width and height are taken as signed 32-bit numbers.
  const std::int32_t width = static_cast<std::int32_t>(a.width);
  const std::int32_t height = static_cast<std::int32_t>(a.height);
  box b{width, height, -1, -1};
  if (width >= 1 && height >= 1 &&
      a.pixels.size() >= std::uint64_t(width) * std::uint64_t(height) * 4) {
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x) {
        if (alpha_at(a, x, y) < 128) continue;
        if (x < b.minx) b.minx = x;
        if (x > b.maxx) b.maxx = x;
        if (y < b.miny) b.miny = y;
        if (y > b.maxy) b.maxy = y;
      }
  }
  if (b.maxx < b.minx) return std::nullopt;

  const float cx = static_cast<float>(b.minx + b.maxx) / 2.0f;
  const float cy = static_cast<float>(b.miny + b.maxy) / 2.0f;
  const std::int32_t span = std::max(b.maxx - b.minx, b.maxy - b.miny);
  const float R = static_cast<float>(span) / 2.0f;

  // The hole's edge, along the centre row towards the right; halves round away from zero.
  const std::int32_t row = static_cast<std::int32_t>(std::lround(cy));
  const std::int32_t x0 = static_cast<std::int32_t>(std::lround(cx));
  float o = R;
  if (x0 <= b.maxx && row < height) {
    for (std::int32_t x = x0; x <= b.maxx; ++x) {
      if (x < 0 || x >= width || row < 0) continue;
      if (alpha_at(a, x, row) >= 128) {
        o = static_cast<float>(x) - cx;
        break;
      }
    }
  }

  // Every comparison with a NaN is false, so a NaN passes the clamps unchanged.
  float t = (R - o) / (R + R);
  if (t < T_MIN) t = T_MIN;
  if (t > T_MAX) t = T_MAX;
  t = t * T_SCALE;
  if (t < T_LOW) t = T_LOW;
  if (t > T_HIGH) t = T_HIGH;
  const float r_in = t * -THICKNESS_SPAN + OUTER;
  return r_in > 0.0f ? r_in : 0.0f;  // a NaN gives 0
}

webshell::rgba_image draw_ring_icon(float r_in) {
  webshell::rgba_image icon = blank_icon();
  for (int y = 0; y < MENU_BAR_ICON_SIZE; ++y)
    for (int x = 0; x < MENU_BAR_ICON_SIZE; ++x) {
      const float dx = static_cast<float>(x) - CENTRE;
      const float dy = static_cast<float>(y) - CENTRE;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= r_in && d <= OUTER) icon.pixels[(std::size_t(y) * MENU_BAR_ICON_SIZE + x) * 4 + 3] = 255;
    }
  return icon;
}

webshell::rgba_image menu_bar_icon_from(const webshell::rgba_image& artwork) {
  if (auto r_in = ring_inner_radius(artwork)) return draw_ring_icon(*r_in);
  return blank_icon();
}

webshell::rgba_image menu_bar_icon() {
  auto art = webshell::decode_png(ring_artwork_png, ring_artwork_png_size);
  if (!art) {
    std::fprintf(stderr, "drelk: fatal error: menu bar ring artwork cannot be decoded: %s\n",
                 art.error().c_str());
    std::fflush(stderr);
    std::exit(101);
  }
  return menu_bar_icon_from(art.value());
}

}  // namespace drelk
