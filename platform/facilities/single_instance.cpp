/*
 * Keeps one running instance reachable by later launches. Setup binds a Unix stream socket at a
 * path derived from the identifier and starts a detached accept thread, which hands each accepted
 * connection from the same user to its own detached thread. That thread reads the whole message,
 * requires UTF-8, parses it into a working directory and arguments, and passes them with the app
 * handle to the callback. The listener is shared among these threads through a shared_ptr, and its
 * atomic counter limits how many connections are served at once.
 */
#include "platform/facilities/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/text/utf8.h"

namespace single_instance {

namespace {

using clock_type = std::chrono::steady_clock;

// The test variable replaces /tmp only when it is set and nonempty.
std::string socket_dir() {
#ifdef DRELK_TEST_SOCKET_DIR_ENV
  // Test builds only: many test runs share this machine's /tmp.
  if (const char* dir = std::getenv(DRELK_TEST_SOCKET_DIR_ENV); dir && *dir) return dir;
#endif
  return "/tmp";
}

// Reads until the peer closes, within the size cap and the time limit; false when the peer
// broke either or the read failed.
bool read_all(int fd, std::string& out) {
  // One deadline covers the whole read, so a peer that sends small pieces slowly cannot stretch it
  // past read_limit.
  auto deadline = clock_type::now() + read_limit;
  char buf[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    // The time left is computed again on each round; once it reaches zero the read fails.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // A poll timeout (0) or any error other than EINTR fails the read.
    if (r <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A zero-byte recv means the peer closed its end, which marks the message as complete.
    if (n == 0) return true;
    // The cap is checked before appending, so out never grows past max_message_bytes.
    if (out.size() + static_cast<std::size_t>(n) > max_message_bytes) return false;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

struct listener {
  std::string path;
  launch_callback callback;
  webshell::app_handle app;
  // The number of connections currently being served, read and changed from the accept thread and
  // each connection thread.
  std::atomic<std::size_t> open{0};
};

void serve_connection(const std::shared_ptr<listener>& l, int fd) {
  std::string text;
  bool whole = read_all(fd, text);
  // The socket is closed before the callback runs, so the peer's connection ends however long the
  // callback takes.
  close(fd);
  if (!whole) return;
  // Only UTF-8 text is a relay message.
  if (!utf8::valid(text)) return;
  // A text without the "\0\0" separator parses to an empty launch, and the callback is still
  // called with no arguments and an empty directory.
  auto launch = parse_message(text);
  l->callback(l->app, std::move(launch.arguments), std::move(launch.working_directory));
}

void accept_loop(std::shared_ptr<listener> l, int server) {
  for (;;) {
    int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // When descriptors or memory run short, the loop waits 100 ms and tries again; any other
      // error ends the loop and, with it, all listening.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      std::fprintf(stderr, "drelk: single instance: accept on %s failed: %s\n", l->path.c_str(),
                   std::strerror(errno));
      return;
    }
    // Another user's connection is closed unread; so is one past the limit of open ones.
    if (!peer_is_same_user(fd) || l->open.load() >= max_open_connections) {
      close(fd);
      continue;
    }
    // The count goes up before the thread starts, and is lowered again with the socket closed if
    // the thread cannot be created.
    l->open.fetch_add(1);
    try {
      std::thread([l, fd] {
        serve_connection(l, fd);
        l->open.fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      l->open.fetch_sub(1);
      close(fd);
    }
  }
}

// Removes a leftover socket of this user at the path; anything else there is left alone.
bool clear_leftover(const std::string& path, std::string& why) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = std::strerror(errno);
    return false;
  }
  // Only a socket owned by this effective user is removed; a file, a directory or another user's
  // socket fails the listen.
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
    why = "the path is taken by something that is not a socket of this user";
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

int listen_at(const std::string& path, std::string& why) {
  sockaddr_un addr{};
  // A path of sun_path's size or longer leaves no room for the terminating NUL that the memcpy
  // below copies along with it.
  if (path.size() >= sizeof addr.sun_path) {
    why = "the path is too long for a socket";
    return -1;
  }
  if (!clear_leftover(path, why)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Only this user may connect; the peer check below stands behind it.
  mode_t old = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_err = errno;
  umask(old);
  if (bound != 0 || listen(fd, 16) != 0) {
    why = std::strerror(bound != 0 ? bind_err : errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string socket_path(std::string_view identifier) {
  std::string name(identifier);
  // Example: identifier "org.my-app" gives "/tmp/org_my_app_si.sock".
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return socket_dir() + "/" + name + "_si.sock";
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the credentials of the connecting process; a failed query counts as another
  // user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid();
}

// The message is the working directory, then two NULs, then the arguments separated by single
// NULs: "/home\0\0a\0b" gives the directory "/home" and the arguments "a" and "b". Nothing after
// the separator yields one empty argument, and a trailing NUL adds an empty last one.
relayed_launch parse_message(std::string_view text) {
  relayed_launch out;
  auto sep = text.find(std::string_view("\0\0", 2));
  if (sep == std::string_view::npos) return out;
  out.working_directory = std::string(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 2);
  for (std::size_t start = 0;;) {
    auto end = rest.find('\0', start);
    if (end == std::string_view::npos) {
      out.arguments.emplace_back(rest.substr(start));
      break;
    }
    out.arguments.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

webshell::facility make_facility(launch_callback callback) {
  webshell::facility f;
  f.name = "single-instance";
  f.on_setup = [callback = std::move(callback)](webshell::app_handle& app) {
    auto l = std::make_shared<listener>();
    l->path = socket_path(app.config().identifier);
    l->callback = callback;
    l->app = app;
    std::string why;
    // When listening fails, the instance keeps running without the socket; the message only
    // reports the failure.
    int fd = listen_at(l->path, why);
    if (fd < 0) {
      std::fprintf(stderr, "drelk: single instance: cannot listen on %s: %s; later launches will not find this one\n",
                   l->path.c_str(), why.c_str());
      return;
    }
    try {
      // The thread takes its own copy of the listener and owns the socket from here on; if it
      // cannot start, the socket is closed.
      std::thread(accept_loop, l, fd).detach();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "drelk: single instance: cannot start the listener: %s\n", e.what());
      close(fd);
    }
  };
  return f;
}

}  // namespace single_instance
