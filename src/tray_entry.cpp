/*
 * Reads tray rows from the page's JSON, either as an object keyed by field name or as a
 * three-element array in field order. It gives the reader's error texts for wrong types, missing
 * fields and wrong lengths. read_tray_entries applies it to each element of an array and stops at
 * the first row that fails.
 */
#include "src/tray_entry.h"

#include "platform/shell/refusal.h"

namespace drelk {

using webshell::result;

using webshell::invalid_length_reason;
using webshell::invalid_type_reason;

result<TrayEntry> read_tray_entry(const nlohmann::json& v) {
  TrayEntry e;
  if (v.is_object()) {
    // Members in ascending byte order of their keys, as the reader holds them.
    bool has_id = false, has_name = false, has_unread = false;
    // Unknown keys are skipped. A wrong type on a known key fails at once, before any missing
    // field is reported.
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      if (key == "teammateId" || key == "name") {
        if (!it->is_string()) return webshell::failure(invalid_type_reason(*it, "a string"));
        (key == "name" ? e.name : e.teammateId) = it->get<std::string>();
        (key == "name" ? has_name : has_id) = true;
      } else if (key == "unread") {
        if (!it->is_boolean()) return webshell::failure(invalid_type_reason(*it, "a boolean"));
        e.unread = it->get<bool>();
        has_unread = true;
      }
    }
    // Missing fields are reported in this fixed order, so an empty object fails on teammateId.
    if (!has_id) return webshell::failure("missing field `teammateId`");
    if (!has_name) return webshell::failure("missing field `name`");
    if (!has_unread) return webshell::failure("missing field `unread`");
    return e;
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    if (n > 0) {
      // Elements are type-checked in order before the length is, so ["a", 1] fails on the name's
      // type, not on its length.
      if (!v[0].is_string()) return webshell::failure(invalid_type_reason(v[0], "a string"));
      e.teammateId = v[0].get<std::string>();
    }
    if (n > 1) {
      if (!v[1].is_string()) return webshell::failure(invalid_type_reason(v[1], "a string"));
      e.name = v[1].get<std::string>();
    }
    if (n > 2) {
      if (!v[2].is_boolean()) return webshell::failure(invalid_type_reason(v[2], "a boolean"));
      e.unread = v[2].get<bool>();
    }
    if (n < 3) return webshell::failure(invalid_length_reason(n, "struct TrayEntry with 3 elements"));
    // Example: ["a", "b", true, 0] reads all three fields and then fails here with "fewer elements
    // in array".
    if (n > 3) return webshell::failure(invalid_length_reason(n, "fewer elements in array"));
    return e;
  }
  // Any other JSON kind, such as a string, number or null, fails as not a struct TrayEntry.
  return webshell::failure(invalid_type_reason(v, "struct TrayEntry"));
}

result<std::vector<TrayEntry>> read_tray_entries(const nlohmann::json& v) {
  if (!v.is_array()) return webshell::failure(invalid_type_reason(v, "a sequence"));
  std::vector<TrayEntry> out;
  out.reserve(v.size());
  for (const auto& el : v) {
    auto e = read_tray_entry(el);
    // The failing row's error is passed on unchanged, and the rows already read are dropped.
    if (!e) return webshell::failure(e.error());
    out.push_back(std::move(e.value()));
  }
  return out;
}

}  // namespace drelk
