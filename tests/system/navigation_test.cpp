// Which navigations stay in the window, which go to the browser, which are dropped.
#include <gtest/gtest.h>

#include "platform/facilities/opener.h"
#include "src/build_settings.h"
#include "tests/system/home_server.h"
#include "tests/system/fake_tools.h"
#include "tests/system/harness.h"

using namespace system_test;

namespace {

// The three outcomes of one navigation: it proceeds in the window, it is handed to the browser
// launcher, or it does neither.
enum decision { stays, opened, dropped };

struct nav_case {
  std::string url;
  decision d;
};

std::string host_of(const std::string& origin) {
  auto start = origin.find("://") + 3;
  auto end = origin.find(':', start);
  return origin.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Installs a fake launcher that records its arguments, then navigates the main window to each URL
// in turn. An `opened` case must add exactly one launch, whose recorded argument is the URL; the
// other cases must add none.
void check(const std::vector<nav_case>& cases) {
  fake_tool browser(0);
  opener::set_launcher_for_testing(browser.argv());
  run_app([&](harness& h) {
    for (const auto& c : cases) {
      std::size_t before = browser.calls().size();
      bool navigated = h.page_navigate("main", c.url);
      auto calls = browser.calls();
      EXPECT_EQ(navigated, c.d == stays) << c.url;
      if (c.d == opened) {
        ASSERT_EQ(calls.size(), before + 1) << c.url;
        EXPECT_EQ(calls.back(), c.url) << c.url;
      } else {
        EXPECT_EQ(calls.size(), before) << c.url;
      }
    }
  });
  // Restores the default launcher so later tests are not affected by the fake.
  opener::set_launcher_for_testing({});
}

}  // namespace

// Paths ending in auth/google/start or auth/apple, with any prefix or query, go to the browser,
// while auth/apple/callback and a differently cased segment stay. Subdomains of the dev domain
// stay, but the bare domain and "x"-prefixed look-alikes are opened.
TEST(Navigation, UnderTheProductionVariant) {
  const std::string prod = origin_of("prod");
  const std::string host = host_of(prod);
  const std::string dev_domain = DRELK_DEV_DOMAIN;
  check({
      {prod + "/", stays},
      {prod + "/threads/1?x=2#y", stays},
      {"https://" + host + ":1234/", stays},
      {"http://" + host + "/", stays},
      {prod + "/auth/google/start", opened},
      {prod + "/auth/google/start/", opened},
      {prod + "/auth/apple?next=%2F", opened},
      {prod + "/x/y/auth/apple", opened},
      {prod + "/auth/apple/callback", stays},
      {prod + "/auth/Apple", stays},
      {"https://evil.example/auth/apple", opened},
      {"https://app." + dev_domain + "/", stays},
      {"http://a.b." + dev_domain + ":8080/p", stays},
      {"https://" + dev_domain + "/", opened},
      {"https://x" + dev_domain + "/", opened},
      {"https://example.com/page?q=1#f", opened},
      {origin_of("stage") + "/", host_of(origin_of("stage")) == host ? stays : opened},
      {"mailto:someone@example.com", dropped},
      {"about:blank", dropped},
      {"data:text/html,hi", dropped},
      {"ftp://example.com/file", dropped},
      {"app://localhost/offline.html?unreachable=1", stays},
      {"asset://localhost/x", stays},
      {"file:///tmp/x.html", stays},
  });
}

// After switching to the dev variant, dev pages stay. Prod pages go to the browser only when their
// host differs from dev's.
TEST(Navigation, FollowsTheVariant) {
  drelk::set_variant_for_testing("dev");
  const std::string dev = origin_of("dev");
  std::vector<nav_case> cases = {{dev + "/inbox", stays}};
  if (host_of(origin_of("prod")) != host_of(dev)) cases.push_back({origin_of("prod") + "/", opened});
  check(cases);
}
