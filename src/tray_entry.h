#pragma once
// One row of the tray menu as the page sends it.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/status.h"

namespace drelk {

struct TrayEntry {
  std::string teammateId;
  std::string name;
  bool unread = false;
};

// Reads one row from an object {"teammateId", "name", "unread"} or a three-element array in
// that order; fails with the JSON reader's text.
webshell::result<TrayEntry> read_tray_entry(const nlohmann::json& v);
// Reads a whole list; the first row that fails fails the list.
webshell::result<std::vector<TrayEntry>> read_tray_entries(const nlohmann::json& v);

}  // namespace drelk
