/*
 * Reads the process's own argv and executable path from /proc and its working directory through
 * getcwd, returning empty or nullopt instead of errors.
 */
#include "platform/posix/process.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace posix {

std::vector<std::string> process_arguments() {
  // The kernel's copy of argv: NUL-terminated arguments, one after another.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Example: "a\0\0b\0" gives {"a", "", "b"}; the final NUL starts no extra empty argument.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::optional<std::string> executable_path() {
  // readlink does not say whether it truncated: grow until the answer leaves room.
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    // A result that fills the buffer may be truncated, so only a shorter one is trusted.
    if (static_cast<std::size_t>(n) < buf.size()) return buf.substr(0, static_cast<std::size_t>(n));
    // Stops doubling at 1 MiB.
    if (buf.size() >= (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::string working_directory() {
  std::string buf(256, '\0');
  for (;;) {
    // c_str() cuts the string at getcwd's terminating NUL.
    if (getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
    // Any error other than a too-small buffer, or reaching the 1 MiB cap, gives an empty string.
    if (errno != ERANGE || buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace posix
