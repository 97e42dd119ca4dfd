/*
 * Finds the user's config directory from the environment, creates directory chains with owner-only
 * mode, and replaces a file by writing a temporary sibling and renaming it over the target.
 * replace_file needs the target's directory to exist, since the temporary is created there, so
 * callers run make_dirs first.
 */
#include "platform/facilities/xdg_dirs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/fd_io.h"

namespace facilities {

using webshell::result;
using webshell::status;

result<std::string> config_home() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // The base directory specification ignores a relative value.
  if (xdg && xdg[0] == '/') return result<std::string>::success(xdg);
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return result<std::string>::success(std::string(home) + "/.config");
  return result<std::string>::failure("neither XDG_CONFIG_HOME nor HOME names a directory");
}

status make_dirs(const std::string& dir) {
  if (dir.empty()) return status::failure("empty directory name");
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos+1 skips a leading slash: "/a/b" first tries "/a", then "/a/b" once find
    // returns npos and substr takes the whole string.
    pos = dir.find('/', pos + 1);
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return status::failure("cannot create " + part + ": " + std::strerror(errno));
  }
  // EEXIST also covers a plain file of that name, so the final path is checked to be a directory.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return status::failure(dir + " is not a directory");
  return status::success();
}

status replace_file(const std::string& path, const std::string& content, unsigned mode,
                    durability d) {
  auto slash = path.rfind('/');
  // "/f" gives "/" and "f" gives "."; this directory is used only for the final sync.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return status::failure("cannot write " + path + ": " + std::strerror(errno));
  auto fail = [&](const char* what) {
    // errno is saved first because close and unlink may change it.
    int err = errno;
    close(fd);
    unlink(tmp.c_str());
    return status::failure(std::string("cannot ") + what + " " + path + ": " + std::strerror(err));
  };
  if (!posix::write_all(fd, content.data(), content.size())) return fail("write");
  if (fchmod(fd, mode) != 0) return fail("write");
  if (d == durability::synced && fsync(fd) != 0) return fail("write");
  if (close(fd) != 0) {
    fd = -1;
    unlink(tmp.c_str());
    return status::failure("cannot write " + path + ": " + std::strerror(errno));
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return status::failure("cannot replace " + path + ": " + std::strerror(err));
  }
  // Flushing the directory makes the rename itself survive a crash.
  if (d == durability::synced) posix::sync_directory(dir);
  return status::success();
}

}  // namespace facilities
