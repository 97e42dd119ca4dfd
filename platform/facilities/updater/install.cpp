/*
 * Replaces an existing regular file with the contents of a descriptor: the bytes are copied into a
 * hidden temporary file in the target's directory, mirrored to a callback, given the old file's
 * permission bits, synced, offered to an approval callback and only then renamed over the target.
 * pending_file ties the temporary file's lifetime to the function, so every early return closes it
 * and unlinks it. own_executable supplies the usual target.
 */
#include "platform/facilities/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/fd_io.h"
#include "platform/posix/process.h"

namespace updater {

namespace {

using webshell::status;

std::string error_text() { return std::strerror(errno); }

// Closes the descriptor and removes the half-made file unless kept.
struct pending_file {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~pending_file() {
    if (fd >= 0) close(fd);
    if (!keep && !path.empty()) unlink(path.c_str());
  }
};

}  // namespace

webshell::result<std::string> own_executable() {
  auto path = posix::executable_path();
  if (!path) return webshell::result<std::string>::failure("the executable's path is unknown");
  return webshell::result<std::string>::success(std::move(*path));
}

status install_from_fd(int fd, const std::string& target,
                       const std::function<void(const std::uint8_t*, std::size_t)>& written,
                       const std::function<status()>& approve) {
  auto slash = target.rfind('/');
  // The directory and name are split at the last slash, for example "a/b/app" gives "a/b" and
  // "app", "/app" gives "/" and "app", and "app" gives "." and "app".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat old {};
  if (stat(target.c_str(), &old) != 0)
    return status::failure("cannot install the update over " + target + ": " + error_text());
  if (!S_ISREG(old.st_mode))
    return status::failure("cannot install the update over " + target + ": not a regular file");
  if (access(dir.c_str(), W_OK) != 0)
    return status::failure("cannot install the update: " + dir + " is not writable (" +
                           error_text() + ")");

  pending_file next;
  // The 32 spare bytes cover "/.", ".update-", the six X's and the terminating NUL.
  std::vector<char> path_buf(dir.size() + name.size() + 32);
  std::snprintf(path_buf.data(), path_buf.size(), "%s/.%s.update-XXXXXX", dir.c_str(),
                name.c_str());
  // mkostemp replaces the X's with a unique suffix and opens the file exclusively; O_CLOEXEC keeps
  // it out of spawned children.
  next.fd = mkostemp(path_buf.data(), O_CLOEXEC);
  if (next.fd < 0)
    return status::failure("cannot install the update: cannot create a file in " + dir + " (" +
                           error_text() + ")");
  // The path is recorded only once the file exists, so the destructor unlinks nothing it did not
  // create.
  next.path = path_buf.data();

  // The source descriptor may sit at its end after being written, so it is rewound; a failed seek
  // aborts the install.
  if (lseek(fd, 0, SEEK_SET) != 0)
    return status::failure("cannot read the downloaded update: " + error_text());
  std::vector<char> buf(1 << 20);
  while (true) {
    ssize_t r = read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return status::failure("cannot read the downloaded update: " + error_text());
    if (r == 0) break;
    if (!posix::write_all(next.fd, buf.data(), static_cast<std::size_t>(r)))
      return status::failure("cannot write the update to " + dir + ": " + error_text());
    // The callback sees exactly the bytes just written to the temporary file, in order.
    if (written) written(reinterpret_cast<const std::uint8_t*>(buf.data()), static_cast<std::size_t>(r));
  }
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits; fsync puts the contents on disk before the rename can point the name at them.
  if (fchmod(next.fd, old.st_mode & 07777) != 0 || fsync(next.fd) != 0)
    return status::failure("cannot write the update to " + dir + ": " + error_text());
  if (approve) {
    // Approval comes after the last byte is written, so a refusal returns here and the destructor
    // removes the finished but unwanted file.
    if (auto st = approve(); !st) return st;
  }
  if (rename(next.path.c_str(), target.c_str()) != 0)
    return status::failure("cannot install the update over " + target + ": " + error_text());
  next.path.clear();  // renamed: nothing left to remove
  // The rename itself reaches the disk with the directory.
  posix::sync_directory(dir);
  return status::success();
}

}  // namespace updater
