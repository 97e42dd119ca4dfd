#pragma once
// The build variant (DRELK_DESKTOP_VARIANT) and its web origin. Read afresh on every call:
// nothing caches the variable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/build_settings.h"

namespace drelk {

// The variable's text, or "prod" when it is unset or not valid UTF-8. Any thread.
std::string variant_from_env();

// The variant mapping: exactly "prod" -> production, exactly "stage" -> stage, anything
// else -> development. Any thread.
std::string web_origin_for(std::string_view variant);
// "prod", "stage" or "dev", by the same mapping.
std::string_view variant_name_for(std::string_view variant);

// The web origin of the current variant; also the command of that name.
std::string shell_home_url();

#if DRELK_TEST_BUILD
// Test builds only. A variant's origin takes its port from DRELK_TEST_PROD_PORT,
// DRELK_TEST_STAGE_PORT or DRELK_TEST_DEV_PORT (read once), so each test serves ports of its own
// instead of waiting for the build's fixed ones.

// For this process, the variant variable's value instead of the environment's (nullopt: unset),
// until reset_variant_for_testing(). Safe while the offline monitor reads the variant, which
// setenv is not.
void set_variant_for_testing(std::optional<std::string> value);
void reset_variant_for_testing();
// A variant's origin ("prod", "stage", "dev" as variant_name_for gives them) on another port,
// before the environment's; 0 drops the override.
void set_origin_port_for_testing(std::string_view variant_name, std::uint16_t port);
#endif

}  // namespace drelk
