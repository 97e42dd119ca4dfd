// Readers of the facilities' settings in the application context.
#include <optional>

#include "platform/shell/context.h"
#include "platform/text/base64.h"

namespace webshell {

namespace {

using json = nlohmann::json;

// Returns a pointer into v for the member named key, or null when v is not an object or has no
// such member; the pointer stays good only while v is alive and unchanged.
const json* member(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// All or nothing: a null pointer, a non-array, an empty array or any element that is not a
// non-empty string yields nullopt, so ["a", ""] gives nothing rather than ["a"].
std::optional<std::vector<std::string>> strings(const json* v) {
  if (!v || !v->is_array() || v->empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& s : *v) {
    if (!s.is_string() || s.get_ref<const std::string&>().empty()) return std::nullopt;
    out.push_back(s.get<std::string>());
  }
  return out;
}

}  // namespace

// Each check returns at the first failure. The public key is decoded here only to reject a
// malformed one early; the settings keep the base64 text as written.
result<updater_settings> read_updater_settings(const context& ctx) {
  const json* u = member(ctx.facility_settings, "updater");
  if (!u) return failure("the updater has no settings");
  auto endpoints = strings(member(*u, "endpoints"));
  if (!endpoints) return failure("the updater's \"endpoints\" must be a non-empty list of URLs");
  const json* key = member(*u, "pubkey");
  if (!key || !key->is_string()) return failure("the updater's \"pubkey\" must be a string");
  updater_settings s{std::move(*endpoints), key->get<std::string>()};
  auto decoded = decode_update_pubkey(s.pubkey);
  if (!decoded) return failure(decoded.error());
  return s;
}

result<std::vector<std::string>> read_deep_link_schemes(const context& ctx) {
  const json* d = member(ctx.facility_settings, "deep-link");
  // A missing "deep-link" or "desktop" object, or a bad "schemes" list, all end in the same
  // failure.
  const json* desktop = d ? member(*d, "desktop") : nullptr;
  auto schemes = strings(desktop ? member(*desktop, "schemes") : nullptr);
  if (!schemes) return failure("the deep-link facility's \"desktop\".\"schemes\" must be a non-empty list");
  return std::move(*schemes);
}

// The argument is base64 of a whole minisign key file. Its first line must start with "untrusted
// comment:", and the text after the first newline, less one trailing "\n" and then one "\r", must
// itself decode to 42 bytes: "Ed", then 8 bytes of key id (offsets 2 to 9), then 32 bytes of key
// (offsets 10 to 41), 2 + 8 + 32 = 42.
result<minisign_public_key> decode_update_pubkey(std::string_view pubkey_base64) {
  auto fail = [] { return failure("the update public key is not a base64 minisign public-key file"); };
  auto file = base64::decode(pubkey_base64, base64::padding::required);
  if (!file) return fail();
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto nl = text.find('\n');
  if (nl == std::string_view::npos || !text.starts_with("untrusted comment:")) return fail();
  std::string_view line = text.substr(nl + 1);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto raw = base64::decode(line, base64::padding::required);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail();
  minisign_public_key k;
  for (std::size_t i = 0; i < 8; ++i) k.key_id[i] = (*raw)[2 + i];
  for (std::size_t i = 0; i < 32; ++i) k.key[i] = (*raw)[10 + i];
  return k;
}

}  // namespace webshell
