#pragma once
// The command table: the program's one handler for page commands.
#include "platform/shell/shell.h"

namespace drelk {

// Selects the command by its exact name, decodes its named arguments, runs its body and
// answers the call. False when the name is not one of the program's commands (the call is
// left untouched).
bool handle_command(webshell::invoke_call& call);

}  // namespace drelk
