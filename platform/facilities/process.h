#pragma once
// The process-control facility "process": the page may restart the application. (Ending
// the process is the program's own business and has no command here.)
#include <string>

#include "platform/shell/shell.h"

namespace process_control {

// Command "restart": answers the page, then ends the loop in order (every facility's exit
// step runs) and starts the same executable again with the same arguments.
webshell::facility make_facility();


}  // namespace process_control
