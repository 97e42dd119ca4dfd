#pragma once
// Starting a child process and waiting for it.
#include <string>
#include <vector>

namespace facilities {

enum class child_streams { inherit, discard };

struct child_result {
  bool started = false;
  std::string start_error;  // the system's text when it could not start
  bool exited = false;      // false when ended by a signal
  int code = -1;            // exit status, or the signal number
};

// Runs argv[0], found through the search path, and waits for it to end.
child_result run_and_wait(const std::vector<std::string>& argv, child_streams streams);

}  // namespace facilities
