/*
 * Returns one JSON object keyed by facility; the updater endpoint is DRELK_PROD_ORIGIN plus
 * "/desktop/latest.json".
 */
#include "src/context/facility_settings.h"

#include "src/build_settings.h"

namespace drelk {

nlohmann::json facility_settings() {
  return {
      {"deep-link", {{"desktop", {{"schemes", {"drelk-desktop"}}}}}},
      {"updater",
       {{"endpoints", {std::string(DRELK_PROD_ORIGIN) + "/desktop/latest.json"}},
        {"pubkey", DRELK_UPDATE_PUBKEY}}},
  };
}

}  // namespace drelk
