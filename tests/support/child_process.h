// Child processes of the tests start with an environment prepared before they start
// (posix_spawn): nothing runs in the child between fork and exec, and the test process never
// changes its own environment to hand one over.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test_support {

// A copy of this process's environment, changed before it is handed to a child.
class child_env {
 public:
  child_env() {
    for (char** e = environ; e && *e; ++e) entries_.emplace_back(*e);
  }

  child_env& set(std::string_view name, std::string_view value) {
    unset(name);
    entries_.push_back(std::string(name) + "=" + std::string(value));
    return *this;
  }

  child_env& unset(std::string_view name) {
    std::erase_if(entries_, [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=';
    });
    return *this;
  }

  // Valid while this object is unchanged.
  std::vector<char*> envp() {
    std::vector<char*> p;
    for (auto& e : entries_) p.push_back(e.data());
    p.push_back(nullptr);
    return p;
  }

 private:
  std::vector<std::string> entries_;
};

// Where a child's standard streams go; -1 or empty: inherited.
struct child_streams {
  int stdin_fd = -1;
  int stdout_fd = -1;
  std::string stdout_append;  // a file opened for appending as stdout
  bool stderr_to_stdout = false;
};

// Starts the program at argv[0] (a path) with the environment; the pid, or -1 with the
// reason in *error.
inline pid_t spawn_child(const std::vector<std::string>& argv, child_env& env,
                         const child_streams& streams = {}, std::string* error = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto envp = env.envp();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, streams.stdin_fd, 0);
  if (streams.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, streams.stdout_fd, 1);
  if (!streams.stdout_append.empty())
    posix_spawn_file_actions_addopen(&actions, 1, streams.stdout_append.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (streams.stderr_to_stdout) posix_spawn_file_actions_adddup2(&actions, 1, 2);

  pid_t pid = -1;
  int err = argv.empty() ? EINVAL : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    if (error) *error = std::strerror(err);
    return -1;
  }
  return pid;
}

}  // namespace test_support
