#pragma once
// The update manifest: a JSON object with the newest version, its notes and date, and per
// platform the archive's URL and its minisign signature (base64 of the signature file).
//   {"version": "1.2.3", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "dW50cn..."}}}
#include <string>
#include <string_view>

#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace updater {

struct release {
  std::string version_text;
  webshell::semver version;
  std::string notes;
  std::string date;
  std::string url;        // https only
  std::string signature;  // as the manifest gives it
};

// The platform key of this build, e.g. "linux-x86_64".
std::string_view platform_key();

// Parses the manifest's text and picks this platform's archive.
webshell::result<release> parse_manifest(std::string_view text, std::string_view platform);

}  // namespace updater
