#pragma once
// Writing whole buffers to a file descriptor and making a rename durable: the steps every
// atomic file replacement of the platform shares.
#include <cstddef>
#include <string>

namespace posix {

// Writes all n bytes, retrying after interruptions. False with errno set on a failure.
bool write_all(int fd, const void* data, std::size_t n);

// Syncs a directory so that a rename inside it reaches the disk; best effort.
void sync_directory(const std::string& dir);

}  // namespace posix
