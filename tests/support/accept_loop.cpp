/*
 * Runs a TCP listener whose acceptor thread polls the listening socket together with an eventfd,
 * so stop() can wake it with a single write. Each accepted connection gets its own worker thread,
 * which calls serve_, untracks and closes the fd, and then sets a shared done flag. The acceptor
 * joins finished workers before it starts each new one. open_fds_ and workers_ are guarded by
 * mutex_. This lets stop() shut down every live connection so that blocked serve_ calls return,
 * then join their threads and wake any wait_until_stopped() callers.
 */
#include "tests/support/accept_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

std::string accept_loop::start(const std::string& address, std::uint16_t port, serve_fn serve) {
  // listen_fd_ returns to -1 only in stop(), so a loop can be started again only after it has been
  // stopped.
  if (listen_fd_ >= 0) return "already started";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return "bad IPv4 address " + address;

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
    const std::string text = std::string("bind/listen: ") + std::strerror(errno);
    close(fd);
    return text;
  }
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port, and reading the bound address back is how port_ learns
  // it, e.g. for a proxy's url().
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    close(fd);
    return std::string("eventfd: ") + std::strerror(errno);
  }
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  serve_ = std::move(serve);
  acceptor_ = std::thread([this] { run(); });
  return {};
}

void accept_loop::run() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The eventfd becomes readable only after stop() writes to it, so any event on it ends the
    // loop.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;

    std::lock_guard lock(mutex_);
    // Reaping runs under the same lock that guards workers_, before each new worker is added.
    reap_finished();
    open_fds_.insert(conn);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, conn, done] {
                          serve_(conn);
                          untrack(conn);
                          close(conn);
                          *done = true;
                        }),
                        done});
  }
}

// A long-running server must not keep one finished thread per request.
void accept_loop::reap_finished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void accept_loop::stop() {
  if (listen_fd_ < 0) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();

  std::list<worker> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  stopped_.notify_all();
  // The workers are joined outside the lock, because each one takes mutex_ in untrack() on its way
  // out and would otherwise deadlock with stop().
  for (auto& w : workers) w.thread.join();

  close(listen_fd_);
  close(wake_fd_);
  listen_fd_ = wake_fd_ = -1;
}

void accept_loop::wait_until_stopped() {
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopping_.load(); });
}

void accept_loop::track(int fd) {
  std::lock_guard lock(mutex_);
  open_fds_.insert(fd);
  // A socket tracked after stop() has already shut the others down is shut down at once, so its
  // pump cannot outlive the stop.
  if (stopping_) shutdown(fd, SHUT_RDWR);
}

void accept_loop::untrack(int fd) {
  std::lock_guard lock(mutex_);
  open_fds_.erase(fd);
}

}  // namespace test_support
