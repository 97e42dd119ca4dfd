// The second launch's side of the single-instance socket.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/facilities/single_instance.h"
#include "platform/posix/process.h"
#include "platform/text/utf8.h"
#include "src/macos_auth/macos_auth.h"

namespace drelk::macos_auth {

namespace {

// Neither connecting nor writing may hang the launch: a first instance that takes no
// connection is treated as none, one that stops reading loses the message.
constexpr timeval SOCKET_TIMEOUT{2, 0};

int connect_to(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &SOCKET_TIMEOUT, sizeof SOCKET_TIMEOUT);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void end_handed_off(int fd) {
  close(fd);
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace

std::string relay_message(std::string_view working_directory, const std::vector<std::string>& arguments,
                          const std::string& link) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  bool present = false;
  for (const auto& a : arguments) {
    texts.push_back(utf8::replace_invalid(a));
    present = present || texts.back() == link;
  }
  if (!present) texts.push_back(link);
  std::string message = utf8::replace_invalid(working_directory);
  message.append("\0\0", 2);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) message.push_back('\0');
    message += texts[i];
  }
  return message;
}

void relay_auth_url_to_primary(const std::string& identifier) {
  int fd = connect_to(single_instance::socket_path(identifier));
  if (fd < 0) return;  // nobody listens: this is the first instance
  // A listener of another user hears nothing from us.
  if (!single_instance::peer_is_same_user(fd)) end_handed_off(fd);
  auto link = auth_url_from_launch();
  if (!link) end_handed_off(fd);
  write_all(fd, relay_message(posix::working_directory(), posix::process_arguments(), *link));
  end_handed_off(fd);
}

}  // namespace drelk::macos_auth
