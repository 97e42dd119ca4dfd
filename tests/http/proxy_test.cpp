// Proxy selection from the environment, through a real loopback CONNECT proxy.
#include <string>
#include <vector>

#include "platform/http/proxy_env.h"
#include "src/shell/health_probe.h"
#include "tests/http/loopback_fixture.h"
#include "tests/support/connect_proxy.h"

namespace {

using test_support::reply;

// Precedence from first to last: when several are set, the earliest non-empty one is used, as
// earlier_variable_wins checks.
const std::vector<std::string> proxy_order = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY",
                                              "https_proxy", "HTTP_PROXY", "http_proxy"};

class proxy_test : public http_test::loopback_test {
 protected:
  void SetUp() override {
    loopback_test::SetUp();
    // The assert in SetUp ends the test early when the CONNECT proxy failed to start.
    ASSERT_EQ(proxy.error(), "");
    server->script("/api/health", reply(200));
  }

  std::string dead_proxy() const { return "http://127.0.0.1:" + std::to_string(dead); }

  test_support::connect_proxy proxy;
  // dead_port leaves nothing listening there, so a proxy URL on it fails; the probe must then
  // report false and not fall back to a direct connection.
  std::uint16_t dead = http_test::dead_port();
};

TEST_F(proxy_test, no_variable_connects_directly) {
  EXPECT_TRUE(drelk::shell_reachable(server->base_url()));
  EXPECT_EQ(proxy.connect_requests(), 0);
}

TEST_F(proxy_test, each_variable_alone_is_used) {
  for (const auto& name : proxy_order) {
    // The scoped guard restores the variable at the end of each pass, so only one proxy variable
    // is set at a time.
    test_support::env_guard scoped;
    scoped.set(name, proxy.url());
    const int before = proxy.connect_requests();
    EXPECT_TRUE(drelk::shell_reachable(server->base_url())) << name;
    EXPECT_EQ(proxy.connect_requests(), before + 1) << name;
  }
}

// For every pair, the earlier variable wins: earlier = dead proxy gives false,
// earlier = working proxy gives true through it.
TEST_F(proxy_test, earlier_variable_wins) {
  // Six variables give 15 ordered pairs (i < j), and each pair is tried with the dead proxy first
  // and then with the working proxy first.
  for (std::size_t i = 0; i < proxy_order.size(); ++i) {
    for (std::size_t j = i + 1; j < proxy_order.size(); ++j) {
      const std::string pair = proxy_order[i] + " before " + proxy_order[j];
      {
        test_support::env_guard scoped;
        scoped.set(proxy_order[i], dead_proxy());
        scoped.set(proxy_order[j], proxy.url());
        const int before = proxy.connect_requests();
        EXPECT_FALSE(drelk::shell_reachable(server->base_url())) << pair;
        // The count is unchanged, so the later, working proxy was never contacted.
        EXPECT_EQ(proxy.connect_requests(), before) << pair;
      }
      {
        test_support::env_guard scoped;
        scoped.set(proxy_order[i], proxy.url());
        scoped.set(proxy_order[j], dead_proxy());
        EXPECT_TRUE(drelk::shell_reachable(server->base_url())) << pair;
      }
    }
  }
}

TEST_F(proxy_test, all_proxy_beats_https_proxy) {
  env.set("HTTPS_PROXY", proxy.url());
  env.set("ALL_PROXY", dead_proxy());
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
  EXPECT_EQ(proxy.connect_requests(), 0);
}

TEST_F(proxy_test, https_proxy_tunnels_the_probe) {
  env.set("https_proxy", proxy.url());
  EXPECT_TRUE(drelk::shell_reachable(server->base_url()));
  // One CONNECT went through the proxy, and the server still saw exactly one GET of /api/health
  // through the tunnel.
  EXPECT_EQ(proxy.connect_requests(), 1);
  EXPECT_EQ(server->requests_for("/api/health"), 1);
}

TEST_F(proxy_test, empty_variable_counts_as_unset) {
  // An empty ALL_PROXY is skipped, so https_proxy, later in the order, is used.
  env.set("ALL_PROXY", "");
  env.set("https_proxy", proxy.url());
  EXPECT_TRUE(drelk::shell_reachable(server->base_url()));
  EXPECT_EQ(proxy.connect_requests(), 1);
}

TEST_F(proxy_test, no_proxy_bypasses) {
  struct bypass_case {
    const char* upper;  // nullptr: unset
    const char* lower;
    bool bypassed;
  };
  // HTTPS_PROXY points at the dead proxy, so a probe that returns true was bypassed and went
  // direct; a NO_PROXY that is set, even to an empty value, hides no_proxy.
  const std::vector<bypass_case> cases = {
      {"127.0.0.1", nullptr, true},
      {nullptr, "127.0.0.1", true},
      {"*", nullptr, true},
      {"example.com,127.0.0.1", nullptr, true},
      {"example.com", nullptr, false},
      {"example.com", "127.0.0.1", false},  // NO_PROXY set: no_proxy is not read
      {"", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    test_support::env_guard scoped;
    scoped.set("HTTPS_PROXY", dead_proxy());
    if (c.upper) scoped.set("NO_PROXY", c.upper);
    if (c.lower) scoped.set("no_proxy", c.lower);
    EXPECT_EQ(drelk::shell_reachable(server->base_url()), c.bypassed)
        << "NO_PROXY=" << (c.upper ? c.upper : "(unset)")
        << " no_proxy=" << (c.lower ? c.lower : "(unset)");
  }
}

TEST_F(proxy_test, settings_read_from_the_environment) {
  env.set("http_proxy", "http://h:1");
  env.set("HTTPS_PROXY", "http://s:1");
  env.set("no_proxy", "lower");
  // HTTPS_PROXY outranks http_proxy, and with NO_PROXY unset, no_proxy is used.
  http::proxy_settings s = http::proxy_from_environment();
  EXPECT_EQ(s.proxy, "http://s:1");
  EXPECT_EQ(s.no_proxy, "lower");
  env.set("NO_PROXY", "");
  env.set("all_proxy", "http://a:1");
  // all_proxy outranks HTTPS_PROXY.
  s = http::proxy_from_environment();
  EXPECT_EQ(s.proxy, "http://a:1");
  EXPECT_EQ(s.no_proxy, "");  // set, though empty: wins over no_proxy
}

}  // namespace
