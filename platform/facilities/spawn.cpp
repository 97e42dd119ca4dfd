/*
 * Starts a program by name through the search path with posix_spawnp and blocks until it ends,
 * reporting whether it started, whether it exited normally and its exit status or terminating
 * signal. Every failure lands in start_error rather than throwing.
 */
#include "platform/facilities/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace facilities {

child_result run_and_wait(const std::vector<std::string>& argv, child_streams streams) {
  child_result r;
  if (argv.empty()) {
    r.start_error = "no program";
    return r;
  }
  std::vector<char*> args;
  for (auto& a : argv) {
    // A NUL would end the argument early: the child would get another text than the one given.
    if (a.find('\0') != std::string::npos) {
      r.start_error = "an argument holds a NUL byte";
      return r;
    }
    // posix_spawnp takes non-const pointers; the strings of argv outlive the call, so pointing
    // into them is enough.
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With discard the child's standard input, output and error are reopened on /dev/null; with
  // inherit they are left as this process has them.
  if (streams == child_streams::discard) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    r.start_error = std::strerror(err);
    return r;
  }
  r.started = true;
  int st = 0;
  // An interrupted wait is retried; any other wait failure is reported after started was already
  // set.
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) {
      r.start_error = std::strerror(errno);
      return r;
    }
  }
  if (WIFEXITED(st)) {
    r.exited = true;
    r.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.code = WTERMSIG(st);
  }
  return r;
}

}  // namespace facilities
