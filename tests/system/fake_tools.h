#pragma once
// Stand-ins for the desktop's URL launcher and the fallback tool: each records its
// argument in a log and exits with a chosen status.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace system_test {

class fake_tool {
 public:
  explicit fake_tool(int exit_status) : exit_status_(exit_status) {
    char dir[] = "/tmp/drelk-tool-XXXXXX";
    dir_ = mkdtemp(dir);
    log_ = dir_ + "/calls.log";
  }
  ~fake_tool() {
    unlink(log_.c_str());
    rmdir(dir_.c_str());
  }
  // argv prefix: the tool is given the URL as its next argument.
  std::vector<std::string> argv() const {
    return {"/bin/sh", "-c",
            "printf '%s\\n' \"$1\" >> '" + log_ + "'; exit " + std::to_string(exit_status_), "tool"};
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  int exit_status_;
  std::string dir_, log_;
};

}  // namespace system_test
