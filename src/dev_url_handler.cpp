#include "src/dev_url_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/facilities/spawn.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/process.h"

namespace drelk {

namespace {

namespace fs = std::filesystem;

#if DRELK_TEST_BUILD
std::mutex inputs_mu;
std::optional<dev_url_handler_inputs> test_inputs;
#endif

// "{size}:{mtime}" in whole seconds; none before the epoch, where the seconds are negative.
std::optional<std::string> stamp_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec);
}

bool is_regular(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the file holds exactly `stamp`, byte for byte. The stamp is ASCII, so a file that
// is not UTF-8 never matches. At most one byte past the stamp is read; O_NONBLOCK keeps a FIFO
// in its place from holding up start-up.
bool holds_exactly(const fs::path& p, const std::string& stamp) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string got(stamp.size() + 1, '\0');
  std::size_t have = 0;
  bool ok = true;
  while (have < got.size()) {
    ssize_t n = ::read(fd, got.data() + have, got.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok && have == stamp.size() && got.compare(0, have, stamp) == 0;
}

void write_whole(const fs::path& p, const std::string& text) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)posix::write_all(fd, text.data(), text.size());  // a failure is retried next start
  ::close(fd);
}

// The tool's own output goes where ours does; flush ours first so the two keep their order.
bool tool_succeeds(std::vector<std::string> argv) {
  std::fflush(nullptr);
  auto r = facilities::run_and_wait(argv, facilities::child_streams::inherit);
  return r.started && r.exited && r.code == 0;
}

}  // namespace

dev_url_handler_inputs system_dev_url_handler_inputs() {
#if DRELK_TEST_BUILD
  {
    std::lock_guard lock(inputs_mu);
    if (test_inputs) return *test_inputs;
  }
#endif
  dev_url_handler_inputs in;
  in.executable = posix::executable_path();
  return in;
}

#if DRELK_TEST_BUILD
void set_dev_url_handler_inputs_for_testing(std::optional<dev_url_handler_inputs> inputs) {
  std::lock_guard lock(inputs_mu);
  test_inputs = std::move(inputs);
}
#endif

void refresh_dev_url_handler() { refresh_dev_url_handler(system_dev_url_handler_inputs()); }

void refresh_dev_url_handler(const dev_url_handler_inputs& inputs) {
  if (!inputs.executable || inputs.executable->empty()) return;
  std::error_code ec;
  fs::path executable = fs::canonical(*inputs.executable, ec);
  if (ec) executable = *inputs.executable;
  // "/" names no file and has no parent.
  if (!executable.has_relative_path()) return;
  fs::path dir = executable.parent_path();
  fs::path bundle = dir / DEV_BUNDLE;
  fs::path bundle_executable = bundle / DEV_BUNDLE_EXECUTABLE;
  fs::path stamp_file = dir / DEV_STAMP_FILE;

  if (!is_regular(bundle / DEV_BUNDLE_PLIST)) return;

  struct stat st {};
  bool bundle_executable_exists = ::stat(bundle_executable.c_str(), &st) == 0;
  std::optional<std::string> stamp;
  if (::stat(executable.c_str(), &st) == 0) stamp = stamp_of(st);

  if (bundle_executable_exists && stamp && holds_exactly(stamp_file, *stamp)) return;

  // It may not exist; the copy replaces it either way.
  ::unlink(bundle_executable.c_str());
  // Contents and permission bits.
  fs::copy_file(executable, bundle_executable, fs::copy_options::overwrite_existing, ec);
  if (ec) return;

  if (!tool_succeeds({inputs.codesign, "--force", "--sign", "-", bundle.string()})) {
    std::fputs("drelk: failed to sign the dev URL handler\n", stderr);
    return;
  }
  if (!tool_succeeds({inputs.lsregister, "-f", bundle.string()})) {
    std::fputs("drelk: failed to register the dev URL handler\n", stderr);
    return;
  }
  // Last, so that any failed step is tried again at the next start.
  if (stamp) write_whole(stamp_file, *stamp);
}

}  // namespace drelk
