/*
 * Two POSIX helpers: a write loop that carries on after partial writes and interruptions, and a
 * best-effort directory fsync.
 */
#include "platform/posix/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A partial write advances past the bytes written.
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void sync_directory(const std::string& dir) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open is ignored, as is fsync's result.
  if (dfd < 0) return;
  fsync(dfd);
  close(dfd);
}

}  // namespace posix
