// The ring icon: the built-in artwork's measurements and the artworks at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/shell/png.h"
#include "src/menu_bar_icon.h"

extern const unsigned char ring_artwork_png[];
extern const std::size_t ring_artwork_png_size;

namespace {

using webshell::rgba_image;

// Counts pixels whose alpha byte is exactly 255. Starting at index 3 and stepping by 4 visits only
// the alpha channel of each RGBA pixel, so a partly transparent pixel is not counted.
int opaque_pixels(const rgba_image& icon) {
  int n = 0;
  for (std::size_t i = 3; i < icon.pixels.size(); i += 4) n += icon.pixels[i] == 255;
  return n;
}

// Reads the alpha of pixel (x, y) from the row-major RGBA buffer. For the 44-wide icon, (21, 3) is
// byte (3*44+21)*4+3 = 615. Callers must keep x and y inside the image, since nothing here checks
// them.
std::uint8_t alpha(const rgba_image& img, int x, int y) {
  return img.pixels[(std::size_t(y) * img.width + x) * 4 + 3];
}

// Formats a float with a fixed number of decimals so radii compare as text rather than by float
// equality. For example, 0.0f with 4 places gives "0.0000".
std::string with_places(float f, int places) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", places, f);
  return buf;
}

// An artwork of the size whose pixels with `opaque(x, y)` have the alpha, the rest 0.
rgba_image artwork(std::uint32_t w, std::uint32_t h, std::function<bool(int, int)> opaque,
                   std::uint8_t a = 255, std::uint8_t colour = 255) {
  rgba_image img;
  img.width = w;
  img.height = h;
  // Every byte starts at 0, so pixels the predicate rejects stay fully transparent black.
  img.pixels.assign(std::size_t(w) * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      if (opaque(int(x), int(y))) {
        auto* p = &img.pixels[(std::size_t(y) * w + x) * 4];
        p[0] = colour;
        // Red is `colour` and green is half of it, so any colour other than 255 makes a visibly
        // non-white artwork. The colour check at the end of ArtworksAtTheEdges depends on this.
        p[1] = std::uint8_t(colour / 2);
        p[2] = 0;
        p[3] = a;
      }
  return img;
}

// True when the integer pixel lies within radius r of (c, c). With c = 31.5 on a 64-pixel grid the
// centre falls between the two middle pixels, so the disc is symmetric across both axes.
bool in_disc(int x, int y, double c, double r) {
  return (x - c) * (x - c) + (y - c) * (y - c) <= r * r;
}

}  // namespace

// Every pixel with any alpha must be pure white. The bounding box of pixels at alpha 128 or more
// puts the ring's outer edge at columns and rows 202 to 821.
TEST(RingArtwork, IsA1024SquareWhiteRingWithTheMeasuredEdges) {
  auto art = webshell::decode_png(ring_artwork_png, ring_artwork_png_size);
  ASSERT_TRUE(art) << art.error();
  ASSERT_EQ(art->width, 1024u);
  ASSERT_EQ(art->height, 1024u);
  // The minimums start past any index and the maximums before any index, so the first counted
  // pixel sets all four.
  int minx = 1024, maxx = -1, miny = 1024, maxy = -1, partial = 0;
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      const auto* p = &art->pixels[(std::size_t(y) * 1024 + x) * 4];
      if (p[3] != 0) {
        ASSERT_EQ(p[0], 255);
        ASSERT_EQ(p[1], 255);
        ASSERT_EQ(p[2], 255);
      }
      // Alpha strictly between 0 and 255 marks an anti-aliased edge pixel; more than 1000 of them
      // shows the edges are not hard.
      partial += p[3] != 0 && p[3] != 255;
      if (p[3] >= 128) {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
      }
    }
  EXPECT_EQ(minx, 202);
  EXPECT_EQ(maxx, 821);
  EXPECT_EQ(miny, 202);
  EXPECT_EQ(maxy, 821);
  EXPECT_GT(partial, 1000) << "the edges are smooth";
  // Walks right along the centre row y = 512 from the centre until alpha first reaches 128; that
  // is the ring's inner edge, expected at x = 750. If no such pixel is found, hole stays -1.
  int hole = -1;
  for (int x = 512; x <= maxx && hole < 0; ++x)
    if (alpha(art.value(), x, 512) >= 128) hole = x;
  EXPECT_EQ(hole, 750);
}

TEST(MenuBarIcon, BuiltInArtworkGivesTheRingOf644Pixels) {
  auto art = webshell::decode_png(ring_artwork_png, ring_artwork_png_size);
  ASSERT_TRUE(art);
  auto r_in = drelk::ring_inner_radius(art.value());
  ASSERT_TRUE(r_in);
  // The inner radius of the built-in artwork is pinned to six decimals.
  EXPECT_EQ(with_places(*r_in, 6), "12.920219");

  auto icon = drelk::menu_bar_icon();
  ASSERT_EQ(icon.width, 44u);
  ASSERT_EQ(icon.height, 44u);
  // 44 * 44 pixels * 4 bytes = 7744.
  ASSERT_EQ(icon.pixels.size(), 7744u);
  EXPECT_EQ(opaque_pixels(icon), 644);
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
    // The OR of the three colour bytes is 0 only when all three are 0, so every pixel is black and
    // only alpha carries the shape.
    ASSERT_EQ(icon.pixels[i] | icon.pixels[i + 1] | icon.pixels[i + 2], 0) << "black only";
    ASSERT_TRUE(icon.pixels[i + 3] == 0 || icon.pixels[i + 3] == 255) << "no partial alpha";
  }
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 44; ++x) {
      // Left-right mirroring, top-bottom mirroring and transposition are checked at every pixel;
      // together they make the ring symmetric under all eight square symmetries.
      ASSERT_EQ(alpha(icon, x, y), alpha(icon, 43 - x, y)) << x << "," << y;
      ASSERT_EQ(alpha(icon, x, y), alpha(icon, x, 43 - y)) << x << "," << y;
      ASSERT_EQ(alpha(icon, x, y), alpha(icon, y, x)) << x << "," << y;
    }
  // An even-sized icon has no single centre pixel, so both (21, 21) and (22, 22) must fall in the
  // hole, and the corner (0, 0) must be clear.
  for (auto [x, y] : {std::pair{0, 0}, {21, 21}, {22, 22}}) EXPECT_EQ(alpha(icon, x, y), 0);
  // Row 3 is the first opaque row at column 21 and row 2 the last clear one.
  EXPECT_EQ(alpha(icon, 21, 3), 255) << "the ring's top row";
  EXPECT_EQ(alpha(icon, 21, 2), 0) << "outside the outer radius";
}

// Each case gives the opaque count that menu_bar_icon_from must yield and the inner radius to four
// places. Every case without a ring expects 0 opaque pixels.
TEST(MenuBarIcon, ArtworksAtTheEdges) {
  struct {
    const char* name;
    rgba_image art;
    int opaque;
    const char* r_in;  // to four places; nullptr: no ring at all
  } cases[] = {
      {"fully transparent", artwork(64, 64, [](int, int) { return false; }), 0, nullptr},
      {"zero width", [] { rgba_image a; a.height = 8; return a; }(), 0, nullptr},
      {"zero height", [] { rgba_image a; a.width = 8; return a; }(), 0, nullptr},
      {"fewer bytes than pixels", [] {
         // The artwork claims 8x8 pixels but holds 255 of the 256 bytes that needs, so no ring is
         // expected.
         auto a = artwork(8, 8, [](int, int) { return true; });
         a.pixels.resize(a.pixels.size() - 1);
         return a;
       }(), 0, nullptr},
      {"alpha 127 everywhere", artwork(64, 64, [](int, int) { return true; }, 127), 0, nullptr},
      {"one opaque pixel", artwork(64, 64, [](int x, int y) { return x == 10 && y == 20; }), 1176,
       "0.0000"},
      {"filled disc", artwork(64, 64, [](int x, int y) { return in_disc(x, y, 31.5, 20); }), 692,
       "12.3904"},
      {"no opaque pixel on the centre row",
       artwork(64, 64, [](int x, int y) { return (x == 0 && y == 0) || (x == 10 && y == 10); }),
       528, "14.3264"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto icon = drelk::menu_bar_icon_from(c.art);
    // Even zero-size, fully transparent or short inputs yield a full 44x44 RGBA buffer.
    ASSERT_EQ(icon.pixels.size(), 7744u);
    EXPECT_EQ(opaque_pixels(icon), c.opaque);
    auto r_in = drelk::ring_inner_radius(c.art);
    // A null r_in in the table means ring_inner_radius must fail.
    if (c.r_in) {
      ASSERT_TRUE(r_in);
      EXPECT_EQ(with_places(*r_in, 4), c.r_in);
    } else {
      EXPECT_FALSE(r_in);
    }
  }
  // Colour never matters: the same ring in white and in another colour, at an alpha of 200,
  // gives one icon.
  auto ring = [](int x, int y) { return in_disc(x, y, 31.5, 20) && !in_disc(x, y, 31.5, 15); };
  // A ring with alpha 200 and colour 17 must give exactly the same bytes as a white, fully opaque
  // ring. By contrast, the alpha-127 case above gives no ring.
  EXPECT_EQ(drelk::menu_bar_icon_from(artwork(64, 64, ring, 200, 17)).pixels,
            drelk::menu_bar_icon_from(artwork(64, 64, ring, 255, 255)).pixels);
}

// Each input must fail with a non-empty message: no bytes, another format's header, the 8-byte
// signature alone, and the real file cut at half its length.
TEST(Png, UnreadableDataFailsWithTheDecodersText) {
  std::vector<std::uint8_t> real(ring_artwork_png, ring_artwork_png + ring_artwork_png_size);
  struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"signature only", std::vector<std::uint8_t>(real.begin(), real.begin() + 8)},
      {"cut in the image data", std::vector<std::uint8_t>(real.begin(), real.begin() + real.size() / 2)},
  };
  for (auto& c : cases) {
    auto r = webshell::decode_png(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(r) << c.name;
    // error() is read only after a failed decode.
    if (!r) EXPECT_FALSE(r.error().empty()) << c.name;
  }
}
