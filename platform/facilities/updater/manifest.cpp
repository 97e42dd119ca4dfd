/*
 * Picks the platform key this build was compiled for and turns an update manifest's JSON into a
 * release for one platform. Parsing checks the shape step by step and returns the first problem as
 * text: top-level strings, the version, the platforms object, the platform's entry and its https
 * archive URL.
 */
#include "platform/facilities/updater/manifest.h"

#include <nlohmann/json.hpp>

#include "platform/url/url.h"

namespace updater {

std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

webshell::result<release> parse_manifest(std::string_view text, std::string_view platform) {
  using R = webshell::result<release>;
  // With exceptions off, malformed JSON yields a discarded value instead of throwing.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return R::failure("the update manifest is not JSON");
  if (!doc.is_object()) return R::failure("the update manifest is not a JSON object");
  // Returns an error text, empty on success; a missing or null optional member leaves out
  // untouched and is no error.
  auto text_member = [](const nlohmann::json& o, const char* key, bool required,
                        std::string& out) -> std::string {
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
      return required ? std::string("the update manifest has no \"") + key + "\"" : "";
    if (!it->is_string()) return std::string("the update manifest's \"") + key + "\" is not a string";
    out = it->get<std::string>();
    return "";
  };
  release r;
  // Only version is required here; notes and pub_date may be absent or null.
  for (auto [key, required, out] : {std::tuple{"version", true, &r.version_text},
                                    std::tuple{"notes", false, &r.notes},
                                    std::tuple{"pub_date", false, &r.date}})
    if (auto e = text_member(doc, key, required, *out); !e.empty()) return R::failure(e);
  std::string_view v = r.version_text;
  // A leading 'v' is accepted: "v1.2.3" is parsed as "1.2.3" while version_text keeps "v1.2.3".
  if (v.starts_with('v')) v.remove_prefix(1);
  if (!webshell::parse_semver(v, r.version))
    return R::failure("the update manifest's version \"" + r.version_text + "\" is not a version");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return R::failure("the update manifest has no \"platforms\" object");
  // The platform key must match a member name exactly; there is no fallback to another platform.
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end())
    return R::failure("the update manifest has no archive for " + std::string(platform));
  if (!entry->is_object())
    return R::failure("the update manifest's entry for " + std::string(platform) +
                      " is not an object");
  // Both url and signature are required strings of the chosen entry.
  for (auto [key, out] : {std::pair{"url", &r.url}, std::pair{"signature", &r.signature}})
    if (auto e = text_member(*entry, key, true, *out); !e.empty()) return R::failure(e);
  auto url = whatwg::parse(r.url);
  if (!url.value || url.value->scheme != "https")
    return R::failure("the update archive's URL is not an https URL");
  // The URL is stored in its re-serialised form, so callers fetch the normalised href rather than
  // the manifest's spelling.
  r.url = whatwg::href(*url.value);
  return r;
}

}  // namespace updater
