// Start-up's registration of the shell's facilities: their order, their settings and the
// scripts they put into every page.
#include <gtest/gtest.h>

#include "platform/shell/facility_scripts.h"
#include "tests/system/harness.h"
#include "tests/support/env_guard.h"

using namespace system_test;

namespace {

// Window state and launch at login keep their files under a directory of the test's own.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/drelk-reg-XXXXXX";
    dir = mkdtemp(t);
    env.set("XDG_CONFIG_HOME", dir);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  test_support::env_guard env;
  std::string dir;
};

TEST_F(Registration, FacilitiesAreRegisteredInTheirFixedOrder) {
  auto be = run_app([](harness&) {});
  EXPECT_EQ(be->registered_facilities,
            (std::vector<std::string>{"opener", "updater", "process", "drelk-navigation", "deep-link",
                                      "window-state", "autostart", "single-instance"}));
}

TEST_F(Registration, GlobalScriptsFollowTheFacilitiesOwnScriptsInTheirOrder) {
  run_app([](harness& h) {
    const auto& scripts = h.window("main")->page_scripts;
    auto expected_tail = webshell::facility_scripts();
    ASSERT_GE(scripts.size(), expected_tail.size());
    std::vector<std::string> tail(scripts.end() - expected_tail.size(), scripts.end());
    EXPECT_EQ(tail, expected_tail);
  });
}

TEST_F(Registration, AnUpdateKeyThatDoesNotDecodeFailsTheBuild) {
  EXPECT_EXIT(run_app([](harness&) {},
                      [](webshell::context& c) {
                        c.facility_settings["updater"]["pubkey"] = "bm90IGEga2V5";
                      }),
              testing::ExitedWithCode(101),
              "drelk: fatal error: error while building the application: facility updater: the "
              "update public key is not a base64 minisign public-key file");
}

}  // namespace
