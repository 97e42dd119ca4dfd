// The build variant, its web origin and the bootstrap configuration.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "src/build_settings.h"
#include "src/shell/variant.h"
#include "tests/support/child_process.h"
#include "tests/system/harness.h"
#include "tests/system/home_server.h"

using namespace system_test;

namespace {

// One row per environment value: what variant_from_env returns for it and which of the three
// origins it selects.
struct variant_case {
  const char* name;
  std::optional<std::string> value;  // nullopt: unset
  const char* variant;               // what variant_from_env gives
  const char* origin;                // "prod", "stage" or "dev"
};

// Only exact "prod", "stage" and "dev" select their own origin. Any other well-formed text is
// returned as it is but selects dev. An unset variable and the ill-formed UTF-8 rows read as
// "prod".
const variant_case variant_cases[] = {
    {"unset", std::nullopt, "prod", "prod"},
    {"prod", "prod", "prod", "prod"},
    {"stage", "stage", "stage", "stage"},
    {"dev", "dev", "dev", "dev"},
    {"empty", "", "", "dev"},
    {"capital", "Prod", "Prod", "dev"},
    {"leading blank", " prod", " prod", "dev"},
    {"trailing newline", "prod\n", "prod\n", "dev"},
    {"stage and more", "staged", "staged", "dev"},
    {"stage and blank", "stage ", "stage ", "dev"},
    {"not UTF-8", std::string("pr\xff\xfe"), "prod", "prod"},
    {"surrogate", std::string("\xed\xa0\x80"), "prod", "prod"},
    {"overlong", std::string("\xc0\xaf"), "prod", "prod"},
    {"non-ASCII", std::string("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9", "dev"},
};

}  // namespace

// set_variant_for_testing sets the value without touching the environment; the home URL and the
// origin name must both agree with the row.
TEST(Variant, MappingTable) {
  for (const auto& c : variant_cases) {
    drelk::set_variant_for_testing(c.value);
    EXPECT_EQ(drelk::variant_from_env(), c.variant) << c.name;
    EXPECT_EQ(drelk::shell_home_url(), origin_of(c.origin)) << c.name;
    EXPECT_EQ(drelk::variant_name_for(drelk::variant_from_env()), c.origin) << c.name;
  }
}

// The same table read from the real environment, in child processes of this binary: each
// starts with the case's environment, so no process changes its own while threads read it.
TEST(Variant, ReadFromTheEnvironment) {
  // Each case runs in its own child, so the environment is set before any thread of that process
  // starts.
  for (const auto& c : variant_cases) {
    test_support::child_env env;
    // Unset first, so the parent's own value cannot leak into the "unset" case.
    env.unset("DRELK_DESKTOP_VARIANT");
    if (c.value) env.set("DRELK_DESKTOP_VARIANT", *c.value);
    // The expected result reaches the child through its environment, and the child compares
    // against it.
    env.set("DRELK_VARIANT_EXPECTED", c.variant);
    std::string error;
    // Runs this same binary, filtered to the disabled child test; an exit status of 0 means the
    // child's check passed.
    pid_t pid = test_support::spawn_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests",
         "--gtest_filter=Variant.DISABLED_ChildReadsTheEnvironment"},
        env, {.stdout_append = "/dev/null", .stderr_to_stdout = true}, &error);
    ASSERT_GT(pid, 0) << error;
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << c.name;
  }
}

// Run by ReadFromTheEnvironment only.
TEST(Variant, DISABLED_ChildReadsTheEnvironment) {
  const char* expected = std::getenv("DRELK_VARIANT_EXPECTED");
  ASSERT_NE(expected, nullptr);
  // Clears any test override, so the value is read from the real environment.
  drelk::reset_variant_for_testing();
  EXPECT_EQ(drelk::variant_from_env(), expected);
}

TEST(Variant, OriginsTakeTheirPortsFromTheEnvironmentInATestBuild) {
  test_support::child_env env;
  // The prod and stage ports are valid, so those origins use them, as DRELK_ORIGINS_EXPECTED
  // spells out.
  env.set("DRELK_TEST_PROD_PORT", "4101").set("DRELK_TEST_STAGE_PORT", "4102");
  env.set("DRELK_TEST_DEV_PORT", "70000");  // not a port: the build's stays
  env.set("DRELK_ORIGINS_EXPECTED", "https://127.0.0.1:4101 https://127.0.0.1:4102");
  pid_t pid = test_support::spawn_child(
      {"/proc/self/exe", "--gtest_also_run_disabled_tests",
       "--gtest_filter=Variant.DISABLED_ChildReadsThePorts"},
      env, {.stdout_append = "/dev/null", .stderr_to_stdout = true});
  ASSERT_GT(pid, 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// Run by OriginsTakeTheirPortsFromTheEnvironmentInATestBuild only.
TEST(Variant, DISABLED_ChildReadsThePorts) {
  // Every variant's port override is set to 0 before the origins are read.
  for (const char* v : {"prod", "stage", "dev"}) drelk::set_origin_port_for_testing(v, 0);
  const char* expected = std::getenv("DRELK_ORIGINS_EXPECTED");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(drelk::web_origin_for("prod") + " " + drelk::web_origin_for("stage"), expected);
  // 70000 is above 65535, so dev keeps the origin built into the program.
  EXPECT_EQ(drelk::web_origin_for("dev"), DRELK_DEV_ORIGIN);
}

// The command's argument is ignored; the answer is compact JSON with apiBase, clientVersion and
// variant in that order, apiBase being the selected origin plus "/api".
TEST(Variant, BootstrapConfigIsCompactJsonInMemberOrder) {
  run_app([](harness& h) {
    for (const auto& c : variant_cases) {
      drelk::set_variant_for_testing(c.value);
      auto a = h.invoke("main", "bootstrap_config", {{"ignored", true}});
      ASSERT_TRUE(a.ok) << c.name;
      std::string expected = "{\"apiBase\":\"" + origin_of(c.origin) + "/api\",\"clientVersion\":\"0.378.0\"," +
                             "\"variant\":\"" + c.origin + "\"}";
      EXPECT_EQ(webshell::to_json_text(a.value), expected) << c.name;
    }
  });
}

// The command answers a JSON string, not an object wrapping it.
TEST(Variant, ShellHomeUrlAnswersABareString) {
  run_app([](harness& h) {
    drelk::set_variant_for_testing("stage");
    auto a = h.invoke("main", "shell_home_url");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, webshell::json(origin_of("stage")));
  });
}
