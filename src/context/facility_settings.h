#pragma once
// The facilities' settings in the application context: the deep-link scheme and the
// updater's manifest URL and public key, fixed at build time (they never follow the
// build variant).
#include <nlohmann/json.hpp>

namespace drelk {

nlohmann::json facility_settings();

}  // namespace drelk
