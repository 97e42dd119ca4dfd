#pragma once
// Runs the whole program on the headless shell; the test's script runs on the loop once the
// setup hook is done.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/shell/headless/headless.h"
#include "src/context.h"
#include "src/lib.h"
#include "src/shell/home.h"

namespace system_test {

using webshell::headless::harness;

// Each test process keeps its single-instance socket in a directory of its own, so that runs
// on the same machine never take each other for a running instance.
inline const std::string PRIVATE_SOCKET_DIR = [] {
  if (const char* given = std::getenv("DRELK_TEST_SOCKET_DIR")) return std::string(given);
  char dir[] = "/tmp/drelk-si-test.XXXXXX";
  if (!mkdtemp(dir)) return std::string();
  setenv("DRELK_TEST_SOCKET_DIR", dir, 1);
  static std::string made = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return made;
}();

// The window state and the launch-at-login entry go under a configuration directory of the
// test process's own: a window one test hides must not come back hidden in another running
// beside it. A test may point XDG_CONFIG_HOME elsewhere for itself. Only the process that
// made the directory removes it (death tests' children exit through the same handlers).
inline const std::string PRIVATE_CONFIG_DIR = [] {
  char dir[] = "/tmp/drelk-config-test.XXXXXX";
  if (!mkdtemp(dir)) return std::string();
  setenv("XDG_CONFIG_HOME", dir, 1);
  static std::string made = dir;
  static pid_t owner = getpid();
  std::atexit([] {
    if (getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return made;
}();

inline const char* const OFFLINE_URL = "app://localhost/offline.html?unreachable=1";
inline const char* const START_URL = "app://localhost/offline.html";

// Runs drelk::run() with the script; `tweak` may change the built context first.
inline std::shared_ptr<webshell::headless::backend> run_app(
    std::function<void(harness&)> script,
    std::function<void(webshell::context&)> tweak = nullptr) {
  auto be = std::make_shared<webshell::headless::backend>();
  be->script = std::move(script);
  webshell::headless::install(be);
  drelk::startup_seams seams;
  if (tweak)
    seams.build_context = [tweak] {
      auto c = drelk::inner();
      if (c) tweak(c.value());
      return c;
    };
  drelk::set_startup_seams_for_testing(seams);
  drelk::OFFLINE_MODE = false;
  drelk::run();
  drelk::set_startup_seams_for_testing({});
  return be;
}

}  // namespace system_test
