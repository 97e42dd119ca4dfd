// Accepts TCP connections on a loopback address and serves each on its own thread.
// The building block of the test servers; stop() ends every connection it started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace test_support {

class accept_loop {
 public:
  // Runs on the connection's thread; the loop closes `fd` when it returns.
  using serve_fn = std::function<void(int fd)>;

  accept_loop() = default;
  accept_loop(const accept_loop&) = delete;
  accept_loop& operator=(const accept_loop&) = delete;
  ~accept_loop() { stop(); }

  // Binds address:port (port 0: an ephemeral one) and starts accepting.
  // Gives an error text, empty on success.
  std::string start(const std::string& address, std::uint16_t port, serve_fn serve);
  // Stops accepting, shuts every open connection down and joins its thread.
  void stop();

  std::uint16_t port() const { return port_; }
  bool stopping() const { return stopping_.load(); }
  // Blocks a connection thread until stop(): "accept and never answer".
  void wait_until_stopped();
  // Extra sockets of a connection (a tunnel's upstream) that stop() must shut down.
  void track(int fd);
  void untrack(int fd);

 private:
  struct worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void run();
  void reap_finished();

  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::uint16_t port_ = 0;
  serve_fn serve_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::set<int> open_fds_;
  std::list<worker> workers_;
};

}  // namespace test_support
