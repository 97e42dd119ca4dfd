#pragma once
// The updater facility "updater": the page checks for a newer version, downloads it (with
// progress events) and installs it. Every archive is verified against the "pubkey"
// setting before it can be installed; nothing unverified ever reaches the disk outside
// a temporary file.
//
// Commands ("plugin:updater|..."), each answered from a worker thread:
//   check                 -> null, or {"version", "currentVersion", "notes", "date"}
//   download              -> null; the newest release, verified and kept for install
//   install               -> null; replaces the executable with the verified download
//   download_and_install  -> null; both
// Progress: the application-wide event "updater://download-progress" with
//   {"event": "Started", "contentLength": n|null}, {"event": "Progress", "downloaded": n,
//   "contentLength": n|null}, {"event": "Finished"}.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/shell/shell.h"

namespace updater {

inline constexpr const char* progress_event = "updater://download-progress";

// Settings: the context's "updater" entry (webshell::read_updater_settings); every
// endpoint must be an https URL.
webshell::facility make_facility();

// Reads the settings as registration does.
webshell::status read_settings(const webshell::context& ctx);

struct limits {
  std::uint64_t manifest_bytes = 1 << 20;
  std::chrono::milliseconds manifest_time{30000};
  std::uint64_t archive_bytes = 512ull << 20;
  std::chrono::milliseconds archive_time{std::chrono::hours(1)};
  // A download that receives nothing for this long ends.
  std::chrono::milliseconds archive_stall{30000};
};
// Tests shorten the limits and install over a copy instead of the running executable
// (empty: the running executable).
void set_limits_for_testing(const limits& l);
void set_install_target_for_testing(std::string path);


}  // namespace updater
