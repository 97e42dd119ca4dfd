// Starting the same program again in place of this process.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/process.h"
#include "platform/shell/core/state.h"

namespace webshell {

bool read_own_command_line(std::string& executable, std::vector<std::string>& arguments) {
  auto path = posix::executable_path();
  if (!path) return false;
  executable = std::move(*path);
  arguments = posix::process_arguments();
  if (arguments.empty()) arguments.push_back(executable);
  return true;
}

std::string relaunch(const std::string& executable, const std::vector<std::string>& arguments) {
  if (executable.empty()) return "the executable's path is unknown";
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Whatever the old process held open (the single-instance socket, files, the display
  // connection) ends with it: the new process opens its own.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  execv(executable.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace webshell
