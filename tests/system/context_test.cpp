// The build-time application context.
#include <gtest/gtest.h>

#include "src/context.h"
#include "src/build_settings.h"
#include "tests/system/home_server.h"

// Builds the application context with drelk::inner and checks what it holds. The first test covers
// identity, package version, capability names, bundled icons and the default window icon. The
// second reads the authority table, where each command maps to a list of entries that are either
// local or carry a remote pattern, each limited to a list of windows.
TEST(Context, IdentityPackageAndIcons) {
  auto built = drelk::inner();
  ASSERT_TRUE(built) << built.error();
  const auto& c = built.value();
  EXPECT_EQ(c.identifier, "com.drelk.desktop");
  EXPECT_EQ(c.product_name, "drelk");
  EXPECT_EQ(webshell::to_string(c.package.version), "0.378.0");
  EXPECT_EQ(c.package.version.minor, 378u);
  EXPECT_EQ(c.package.name, "drelk");
  EXPECT_EQ(c.package.package_name, "drelk-desktop");
  EXPECT_EQ(c.security.capabilities, (std::vector<std::string>{"local-offline", "remote-prod"}));
  ASSERT_EQ(c.bundle_icons.size(), 6u);
  EXPECT_EQ(c.bundle_icons.front(), "icons/Assets.car");
  EXPECT_EQ(c.bundle_icons.back(), "icons/prod/icon.ico");

  const auto& icon = c.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.pixels.size(), 4096u);
  std::size_t lit = 0;
  // Stepping by four visits one RGBA pixel at a time and reads its alpha byte. At width 32, 4096
  // bytes are 32 rows, and exactly one pixel is not fully transparent.
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4)
    if (icon.pixels[i + 3] != 0) ++lit;
  EXPECT_EQ(lit, 1u);
  // Row 31 starts at 31 * 32 * 4 = 3968, so this is the first pixel of the last row.
  const std::uint8_t* bottom_left = &icon.pixels[31 * 32 * 4];
  EXPECT_EQ(std::vector<int>(bottom_left, bottom_left + 4), (std::vector<int>{255, 255, 255, 30}));
}

TEST(Context, AuthorityNamesOnlyTheProductionOriginForRemotePages) {
  auto c = drelk::inner().value();
  const auto& allowed = c.authority.allowed;
  ASSERT_TRUE(allowed.count("offline_retry"));
  EXPECT_EQ(allowed.at("offline_retry").size(), 1u);
  EXPECT_TRUE(allowed.at("offline_retry")[0].local);
  ASSERT_TRUE(allowed.count("window_show"));
  const auto& e = allowed.at("window_show");
  ASSERT_EQ(e.size(), 5u);
  EXPECT_TRUE(e[0].local);
  EXPECT_EQ(e[1].remote_pattern, system_test::origin_of("prod"));
  EXPECT_EQ(e[2].remote_pattern, system_test::origin_of("prod") + "/*");
  EXPECT_EQ(e[3].remote_pattern, "ipc://localhost");
  EXPECT_EQ(e[4].remote_pattern, "ipc://localhost/*");
  EXPECT_EQ(allowed.at("plugin:event|listen").size(), 6u);
  for (const auto& [key, entries] : allowed)
    for (const auto& en : entries) EXPECT_EQ(en.windows, std::vector<std::string>{"main"}) << key;
}
