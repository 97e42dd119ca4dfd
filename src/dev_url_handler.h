#pragma once
// The development build's URL handler: a prepared bundle beside the executable, which the
// system sends return links to. At each start of a development build, before the
// single-instance relay, the executable is copied into it, signed and registered again when it
// changed since the last refresh. The bundle's skeleton is made by the development tooling;
// the program only refreshes a bundle whose property list exists.
#include <optional>
#include <string>

#include "src/build_settings.h"

namespace drelk {

// Beside the executable.
inline constexpr const char* DEV_BUNDLE = "bundle/macos/drelk dev.app";
inline constexpr const char* DEV_STAMP_FILE = ".drelk-dev-url-handler-stamp";
// Inside the bundle.
inline constexpr const char* DEV_BUNDLE_EXECUTABLE = "Contents/MacOS/drelk-desktop";
inline constexpr const char* DEV_BUNDLE_PLIST = "Contents/Info.plist";

inline constexpr const char* CODESIGN = "codesign";
inline constexpr const char* LSREGISTER =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// What the refresh works from: the executable's path as the system reports it (nullopt: the
// system cannot tell) and the two tools, `codesign` looked up through the search path unless
// the name holds a slash, `lsregister` by its full path.
struct dev_url_handler_inputs {
  std::optional<std::string> executable;
  std::string codesign = CODESIGN;
  std::string lsregister = LSREGISTER;
};

// The process's own executable and the system's tools.
dev_url_handler_inputs system_dev_url_handler_inputs();

// Refreshes the bundle. Never fails towards its caller: a failure of signing or registering is
// one line on standard error, anything else ends the refresh silently.
void refresh_dev_url_handler(const dev_url_handler_inputs& inputs);
void refresh_dev_url_handler();

#if DRELK_TEST_BUILD
// Test builds only: what refresh_dev_url_handler() works from instead of the system's
// (nullopt: the system's again).
void set_dev_url_handler_inputs_for_testing(std::optional<dev_url_handler_inputs> inputs);
#endif

}  // namespace drelk
