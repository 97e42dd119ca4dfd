#pragma once
// The build variant (DRELK_DESKTOP_VARIANT) and its web origin. Read afresh on every call:
// nothing caches the variable.
#include <string>
#include <string_view>

namespace drelk {

// The variable's text, or "prod" when it is unset or not valid UTF-8. Any thread.
std::string variant_from_env();

// The variant mapping: exactly "prod" -> production, exactly "stage" -> stage, anything
// else -> development.
std::string_view web_origin_for(std::string_view variant);
// "prod", "stage" or "dev", by the same mapping.
std::string_view variant_name_for(std::string_view variant);

// The web origin of the current variant; also the command of that name.
std::string shell_home_url();

}  // namespace drelk
