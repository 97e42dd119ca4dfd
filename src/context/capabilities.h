#pragma once
// The capabilities that decide which pages may call which commands, resolved into the
// shell's command authority.
#include <string>
#include <vector>

#include "platform/shell/authority.h"
#include "platform/shell/status.h"

namespace drelk {

struct capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;
  std::vector<std::string> remote;       // URL patterns
  std::vector<std::string> commands;     // command keys the permissions allow
};

// "local-offline" and "remote-prod", in this order.
std::vector<capability> app_capabilities();

// One entry per admitted context for each allowed command: a local entry first, then one per
// remote pattern in order.
webshell::result<webshell::command_authority> resolve_authority(const std::vector<capability>& caps);

}  // namespace drelk
