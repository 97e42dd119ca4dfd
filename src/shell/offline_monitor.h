#pragma once
#include "platform/shell/shell.h"

namespace drelk {

// Starts the detached thread that, every 3 seconds while the offline page is shown, probes
// the home and asks the main thread to load it once it answers. Runs until the process ends.
void start_offline_monitor(webshell::app_handle app);

}  // namespace drelk
