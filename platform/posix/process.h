#pragma once
// The process's own launch arguments, executable and working directory, as bytes.
#include <optional>
#include <string>
#include <vector>

namespace posix {

// Every launch argument, the program path first, exactly as the process was started with
// them; empty when they cannot be read.
std::vector<std::string> process_arguments();

// The path of the process's own executable as the kernel reports it; nullopt when it cannot
// tell.
std::optional<std::string> executable_path();

// The current working directory; empty when it cannot be read.
std::string working_directory();

}  // namespace posix
