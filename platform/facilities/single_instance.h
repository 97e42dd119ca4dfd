#pragma once
// The single-instance facility: the first instance listens on a Unix-domain socket named after
// the application's identifier; each later launch connects, writes its relay message and
// closes. Both ends serve only a peer of the same user.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace single_instance {

// "/tmp/{identifier with every '.' and '-' as '_'}_si.sock". A test build may name another
// directory in DRELK_TEST_SOCKET_DIR, so that unrelated test runs never meet.
std::string socket_path(std::string_view identifier);

// Whether the peer of the connected socket runs under this process's effective user id;
// false when its credentials cannot be read.
bool peer_is_same_user(int fd);

// A relay message: the working directory, "\0\0", the arguments joined by "\0". Without
// "\0\0" (the empty message included) the directory is empty and so is the argument list.
struct relayed_launch {
  std::string working_directory;
  std::vector<std::string> arguments;
};
relayed_launch parse_message(std::string_view text);

// Limits for one connection: a peer that writes more, or does not close in time, is dropped
// unheard, and never holds up another connection.
inline constexpr std::size_t max_message_bytes = 1 << 20;
inline constexpr std::chrono::seconds read_limit{10};
inline constexpr std::size_t max_open_connections = 32;

// Called off the main thread, once for every message read (the empty one included).
using launch_callback = std::function<void(const webshell::app_handle& app,
                                           std::vector<std::string> arguments,
                                           std::string working_directory)>;

// The facility "single-instance": when the application is set up it removes a leftover socket
// of this user at the path, listens there and calls the callback for each later launch. If the
// socket cannot be made it says so once on standard error and the application runs without it.
webshell::facility make_facility(launch_callback callback);

}  // namespace single_instance
