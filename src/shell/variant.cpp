#include "src/shell/variant.h"

#include <cstdlib>

#include "platform/text/utf8.h"
#include "src/build_settings.h"

namespace drelk {

std::string variant_from_env() {
  const char* v = std::getenv("DRELK_DESKTOP_VARIANT");
  if (!v || !utf8::valid(v)) return "prod";
  return v;
}

std::string_view web_origin_for(std::string_view variant) {
  if (variant == "prod") return DRELK_PROD_ORIGIN;
  if (variant == "stage") return DRELK_STAGE_ORIGIN;
  return DRELK_DEV_ORIGIN;
}

std::string_view variant_name_for(std::string_view variant) {
  if (variant == "prod") return "prod";
  if (variant == "stage") return "stage";
  return "dev";
}

std::string shell_home_url() { return std::string(web_origin_for(variant_from_env())); }

}  // namespace drelk
