// The build variant, its web origin and the bootstrap configuration.
#include <gtest/gtest.h>

#include "src/build_settings.h"
#include "src/shell/variant.h"
#include "tests/support/env_guard.h"
#include "tests/system/harness.h"

using namespace system_test;

namespace {

struct variant_case {
  const char* name;
  std::optional<std::string> value;  // nullopt: unset
  const char* variant;               // what variant_from_env gives
  const char* origin;
  const char* reported;
};

const variant_case variant_cases[] = {
    {"unset", std::nullopt, "prod", DRELK_PROD_ORIGIN, "prod"},
    {"prod", "prod", "prod", DRELK_PROD_ORIGIN, "prod"},
    {"stage", "stage", "stage", DRELK_STAGE_ORIGIN, "stage"},
    {"dev", "dev", "dev", DRELK_DEV_ORIGIN, "dev"},
    {"empty", "", "", DRELK_DEV_ORIGIN, "dev"},
    {"capital", "Prod", "Prod", DRELK_DEV_ORIGIN, "dev"},
    {"leading blank", " prod", " prod", DRELK_DEV_ORIGIN, "dev"},
    {"trailing newline", "prod\n", "prod\n", DRELK_DEV_ORIGIN, "dev"},
    {"stage and more", "staged", "staged", DRELK_DEV_ORIGIN, "dev"},
    {"stage and blank", "stage ", "stage ", DRELK_DEV_ORIGIN, "dev"},
    {"not UTF-8", std::string("pr\xff\xfe"), "prod", DRELK_PROD_ORIGIN, "prod"},
    {"surrogate", std::string("\xed\xa0\x80"), "prod", DRELK_PROD_ORIGIN, "prod"},
    {"overlong", std::string("\xc0\xaf"), "prod", DRELK_PROD_ORIGIN, "prod"},
    {"non-ASCII", std::string("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9", DRELK_DEV_ORIGIN, "dev"},
};

void apply(test_support::env_guard& env, const variant_case& c) {
  if (c.value) env.set("DRELK_DESKTOP_VARIANT", *c.value);
  else env.unset("DRELK_DESKTOP_VARIANT");
}

}  // namespace

TEST(Variant, MappingTable) {
  for (const auto& c : variant_cases) {
    test_support::env_guard env;
    apply(env, c);
    EXPECT_EQ(drelk::variant_from_env(), c.variant) << c.name;
    EXPECT_EQ(drelk::shell_home_url(), c.origin) << c.name;
    EXPECT_EQ(drelk::shell_home_url(), drelk::shell_home_url()) << c.name;
  }
}

TEST(Variant, BootstrapConfigIsCompactJsonInMemberOrder) {
  run_app([](harness& h) {
    for (const auto& c : variant_cases) {
      test_support::env_guard env;
      apply(env, c);
      auto a = h.invoke("main", "bootstrap_config", {{"ignored", true}});
      ASSERT_TRUE(a.ok) << c.name;
      std::string expected = std::string("{\"apiBase\":\"") + c.origin + "/api\",\"clientVersion\":\"0.378.0\"," +
                             "\"variant\":\"" + c.reported + "\"}";
      EXPECT_EQ(webshell::to_json_text(a.value), expected) << c.name;
    }
  });
}

TEST(Variant, ShellHomeUrlAnswersABareString) {
  run_app([](harness& h) {
    test_support::env_guard env;
    env.set("DRELK_DESKTOP_VARIANT", "stage");
    auto a = h.invoke("main", "shell_home_url");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, webshell::json(DRELK_STAGE_ORIGIN));
  });
}
