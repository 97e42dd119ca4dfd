// Signature check of a 50 MB update archive: the updater's verify_file against the minisign
// tool's `minisign -V` on the same file, signature and key, made in a temp directory by the
// tool itself. Runs alternate so drift in the machine's load hits both alike; medians.
//   minisign_bench [ROUNDS] [MIB]
// Reported, in ms and as ratios to `minisign -V` (goal: at most 1.0):
//   verify_file (process)   this program started again to check the file once: start, check,
//                           exit, as the tool does
//   verify_file (in-process) the call alone, as the updater makes it
//   start only               both processes on a 1-byte file: what the process rows owe to
//                            starting a program rather than to checking the file
// Both prehashed (the default) and legacy signatures, as the tool makes them.
#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/facilities/updater/minisign.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv, its output discarded unless shown; true when it exits with 0.
bool run(const std::vector<std::string>& argv, bool quiet = true) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (quiet) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int err = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0) return false;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {}
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class F>
double time_ms(F&& f) {
  auto t0 = clock_type::now();
  if (!f()) {
    std::fprintf(stderr, "minisign_bench: a verification failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

struct loaded {
  updater::public_key key;
  updater::signature sig;
};

bool load(const fs::path& pub, const fs::path& sig_file, loaded& out) {
  std::string pk = read_text(pub);
  std::string b64(sodium_base64_ENCODED_LEN(pk.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(pk.data()),
                    pk.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  auto key = webshell::decode_update_pubkey(b64);
  auto sig = updater::parse_signature(read_text(sig_file));
  if (!key || !sig) return false;
  out = {key.value(), sig.value()};
  return true;
}

int verify_once(const char* file, const char* pub, const char* sig_file) {
  loaded l;
  if (!load(pub, sig_file, l)) return 2;
  return updater::verify_file(file, l.key, l.sig) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  if (argc == 5 && std::string(argv[1]) == "--verify") return verify_once(argv[2], argv[3], argv[4]);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50;

  char t[] = "/tmp/drelk-minisign-bench-XXXXXX";
  if (!mkdtemp(t)) return 1;
  fs::path dir = t;
  struct cleanup {
    fs::path d;
    ~cleanup() { fs::remove_all(d); }
  } clean{dir};
  fs::path pub = dir / "k.pub", sec = dir / "k.key", archive = dir / "archive";
  {
    std::vector<unsigned char> chunk(1 << 20);
    std::ofstream out(archive, std::ios::binary);
    for (std::size_t i = 0; i < mib; ++i) {
      randombytes_buf(chunk.data(), chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
  }
  if (!run({"minisign", "-G", "-W", "-p", pub, "-s", sec})) {
    std::fprintf(stderr, "minisign_bench: minisign -G failed (is the minisign package installed?)\n");
    return 1;
  }
  const std::string self = fs::read_symlink("/proc/self/exe");
  std::printf("signature check of a %zu MiB file, %d alternating rounds, medians\n", mib, rounds);
  std::printf("%-26s %12s %12s %8s\n", "form", "minisign -V", "verify_file", "ratio");

  fs::path tiny = dir / "tiny";
  std::ofstream(tiny, std::ios::binary) << 'x';
  for (int form = 0; form < 3; ++form) {
    const bool legacy = form == 1;
    const fs::path& file = form == 2 ? tiny : archive;
    fs::path sig_file = dir / (form == 0 ? "archive.minisig" : form == 1 ? "archive.legacy.minisig" : "tiny.minisig");
    std::vector<std::string> sign = {"minisign", "-S", "-W", "-s", sec, "-m", file, "-x", sig_file,
                                     "-t", "benchmark archive"};
    if (legacy) sign.insert(sign.begin() + 2, "-l");
    if (!run(sign)) return 1;
    loaded l;
    if (!load(pub, sig_file, l)) return 1;
    std::vector<std::string> tool = {"minisign", "-V", "-q", "-p", pub, "-m", file, "-x", sig_file};
    std::vector<std::string> proc = {self, "--verify", file, pub, sig_file};
    std::vector<double> t_tool, t_proc, t_call;
    // One unmeasured round: the file in the page cache, the programs' pages loaded.
    for (int i = -1; i < rounds; ++i) {
      double a = time_ms([&] { return run(tool); });
      double b = time_ms([&] { return run(proc); });
      double c = time_ms([&] { return static_cast<bool>(updater::verify_file(file, l.key, l.sig)); });
      if (i < 0) continue;
      t_tool.push_back(a);
      t_proc.push_back(b);
      t_call.push_back(c);
    }
    const char* name = form == 0 ? "prehashed" : form == 1 ? "legacy" : "start only, 1 byte";
    double tool_ms = median(t_tool);
    std::printf("%-26s %9.1f ms %9.1f ms %8.2f\n", (std::string(name) + ", process").c_str(),
                tool_ms, median(t_proc), median(t_proc) / tool_ms);
    if (form == 2) continue;
    std::printf("%-26s %9.1f ms %9.1f ms %8.2f\n", (std::string(name) + ", in-process").c_str(),
                tool_ms, median(t_call), median(t_call) / tool_ms);
  }
  return 0;
}
