// The real drelk binary as a child process with a private HOME and XDG directories, its
// output in HOME/drelk.log. Stopping it also ends the WebKit helpers it started: the test
// process is a child subreaper, so helpers orphaned by the program's end come back to it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace e2e {

namespace child_detail {

// Parent pid of a live process from /proc; -1 when it is gone or a zombie.
inline pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z') return -1;
  return static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
}

// Every live process below `root` (children, their children, ...).
inline std::set<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid > 0) parent[pid] = parent_of(pid);
    }
    closedir(d);
  }
  std::set<pid_t> found{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parent)
      if (found.count(ppid) && found.insert(pid).second) grew = true;
  }
  found.erase(root);
  return found;
}

}  // namespace child_detail

class drelk_child {
 public:
  // Starts DRELK_PATH with HOME=home, the extra environment and the arguments. Its
  // single-instance socket is in a fresh directory of its own unless the environment names
  // one (DRELK_TEST_SOCKET_DIR), so unrelated runs never find each other. (Socket paths are
  // short: the directory is not below HOME.)
  drelk_child(const std::filesystem::path& home, const std::map<std::string, std::string>& env,
              const std::vector<std::string>& args = {}) {
    if (!env.count("DRELK_TEST_SOCKET_DIR")) {
      char dir[] = "/tmp/drelk-si.XXXXXX";
      if (mkdtemp(dir)) socket_dir_ = dir;
    }
    // Orphaned helpers are reparented to this process, so they can be found and reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // What the test runs itself (a window manager) is not the program's.
    others_ = child_detail::descendants(getpid());
    test_support::child_env child;
    child.set("HOME", home.string())
        .set("XDG_DATA_HOME", (home / "data").string())
        .set("XDG_CACHE_HOME", (home / "cache").string())
        .set("XDG_CONFIG_HOME", (home / "config").string())
        .set("XDG_STATE_HOME", (home / "state").string())
        .set("MESA_SHADER_CACHE_DISABLE", "true")
        .set("DRELK_TEST_SOCKET_DIR", socket_dir_)
        .unset("DRELK_DESKTOP_VARIANT");
    for (const auto& [k, v] : env) child.set(k, v);
    test_support::child_streams streams;
    streams.stdout_append = (home / "drelk.log").string();
    streams.stderr_to_stdout = true;
    std::vector<std::string> argv{DRELK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = test_support::spawn_child(argv, child, streams);
  }
  drelk_child(const drelk_child&) = delete;
  drelk_child& operator=(const drelk_child&) = delete;
  ~drelk_child() {
    stop();
    if (!socket_dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(socket_dir_, ec);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Whether the process is still running (it has not exited).
  bool running() {
    if (exit_status_ || pid_ <= 0) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      exit_status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return false;
    }
    return true;
  }

  // The exit status (128 + signal for a signal), once the process has ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return exit_status_;
  }

  // SIGTERM to the program and its helpers, SIGKILL to whatever is left after 5 s.
  void stop() {
    if (pid_ <= 0) return;
    // Everything below this process is the program's: the program, its helpers, and the
    // helpers it orphaned (reparented here).
    auto family = child_detail::descendants(getpid());
    family.erase(pid_);
    for (pid_t p : others_) family.erase(p);
    if (running()) kill(pid_, SIGTERM);
    for (pid_t p : family) kill(p, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto alive = [&] {
      for (pid_t p : family)
        if (child_detail::parent_of(p) != -1) return true;
      return false;
    };
    for (;;) {
      bool left = running();
      for (pid_t p : family) (void)waitpid(p, nullptr, WNOHANG);  // orphans reparented here
      if (!left && !alive()) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        if (running()) kill(pid_, SIGKILL);
        for (pid_t p : family) kill(p, SIGKILL);
        (void)wait_exit(std::chrono::seconds(5));
        for (pid_t p : family) (void)waitpid(p, nullptr, WNOHANG);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Zombies reparented here that were never in the family list.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::string socket_dir_;
  std::set<pid_t> others_;
};

}  // namespace e2e
