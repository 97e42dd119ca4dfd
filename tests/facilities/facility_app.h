#pragma once
// Runs facilities in an application on the headless shell: one "main" window on the
// application's own page, allowed to call every command the test names.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/headless/headless.h"

namespace facility_test {

using webshell::json;
using webshell::headless::harness;

inline webshell::context test_context(const std::vector<std::string>& commands,
                                      const std::string& version = "1.0.0") {
  webshell::context c;
  c.identifier = "com.drelk.facility-test";
  c.product_name = "drelk";
  c.version = version;
  webshell::parse_semver(version, c.package.version);
  webshell::window_config w;
  w.label = "main";
  w.url = "index.html";
  w.width = 800;
  w.height = 600;
  c.windows.push_back(w);
  webshell::authority_entry local;
  local.local = true;
  local.windows = {"main"};
  for (auto& key : commands) c.authority.allowed[key].push_back(local);
  return c;
}

// Builds and runs the application; gives the build's error, or "" once the script ran.
inline std::string run_facilities(std::vector<webshell::facility> facilities, webshell::context ctx,
                                  std::function<void(harness&)> script,
                                  std::shared_ptr<webshell::headless::backend> be = nullptr) {
  if (!be) be = std::make_shared<webshell::headless::backend>();
  be->script = std::move(script);
  webshell::builder b(be);
  for (auto& f : facilities) b.add_facility(std::move(f));
  auto app = b.build(std::move(ctx));
  if (!app) return app.error();
  app.value().run(nullptr);
  return "";
}

// A directory of its own under /tmp, removed with everything in it.
class temp_dir {
 public:
  temp_dir() {
    char t[] = "/tmp/drelk-facility-XXXXXX";
    path_ = mkdtemp(t);
  }
  ~temp_dir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Runs a shell command line of the test's own making; gives its exit status.
inline int sh(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace facility_test
