// A gnome-keyring-daemon serving the Secret Service on this process's session bus, its login
// keyring unlocked with a test password and kept under a directory of the test's own. The
// daemon replaces whatever served the name before and is stopped, by its pid, when this goes.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace e2e {

class keyring_daemon {
 public:
  explicit keyring_daemon(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_ / "data");
    std::filesystem::create_directories(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    std::string d = dir_.string();
    std::string cmd = "printf '%s' drelk-test-keyring-password | env HOME='" + d + "' XDG_DATA_HOME='" + d +
                      "/data' XDG_RUNTIME_DIR='" + d +
                      "/runtime' gnome-keyring-daemon --replace --daemonize --unlock --components=secrets >'" + d +
                      "/keyring.env' 2>'" + d + "/keyring.log'";
    // Not this process's descendant once it daemonizes (the test process may be a child
    // subreaper), so stopping a program's family leaves it running.
    int reaper = 0;
    prctl(PR_GET_CHILD_SUBREAPER, &reaper);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    int st = std::system(cmd.c_str());
    prctl(PR_SET_CHILD_SUBREAPER, reaper);
    if (st != 0) return;
    for (int i = 0; i < 200 && pid_ <= 0; ++i) {
      pid_ = owner_pid();
      if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  keyring_daemon(const keyring_daemon&) = delete;
  keyring_daemon& operator=(const keyring_daemon&) = delete;
  ~keyring_daemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  bool running() const { return pid_ > 0; }
  std::string log() const {
    std::ifstream in(dir_ / "keyring.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // The pid of the process that owns the Secret Service's name; 0 when nobody does.
  static pid_t owner_pid() {
    FILE* p = popen(
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null",
        "r");
    if (!p) return 0;
    char buf[128] = {};
    std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = '\0';
    unsigned long pid = 0;
    if (std::sscanf(buf, " uint32 %lu", &pid) != 1) return 0;
    return static_cast<pid_t>(pid);
  }

  std::filesystem::path dir_;
  pid_t pid_ = 0;
};

}  // namespace e2e
