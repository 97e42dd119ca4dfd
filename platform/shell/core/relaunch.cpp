// Starting the same program again in place of this process.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/shell/core/state.h"

namespace webshell {

bool read_own_command_line(std::string& executable, std::vector<std::string>& arguments) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return false;
  executable.assign(buf, static_cast<std::size_t>(n));
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  arguments.clear();
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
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
