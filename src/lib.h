#pragma once
// The program's start-up: builds the application context, registers the shell's facilities
// and hooks, and runs the event loop until the process ends.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace drelk {

void run();

// Whether the identifier marks a development build (its last 4 bytes are ".dev").
bool is_dev_identifier(const std::string& identifier);

// Stack size of the context thread: exactly 8 MiB.
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8388608;

// Test seams for the fatal start-up paths: what builds the context, and an error number
// that starting the context thread fails with (0: start it).
struct startup_seams {
  std::function<webshell::result<webshell::context>()> build_context;
  int fail_thread_start = 0;
};
void set_startup_seams_for_testing(startup_seams s);

}  // namespace drelk
