// What the end-to-end tests share for waiting on the program and reading what the page
// double reports.
#pragma once

#include <chrono>
#include <charconv>
#include <functional>
#include <string>
#include <thread>

namespace e2e {

// Polls `done` every 50 ms until it holds or the limit passes.
inline bool wait_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Undoes encodeURIComponent; a malformed escape stays as it is.
inline std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned v = 0;
    if (s[i] == '%' && i + 2 < s.size() &&
        std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr == s.data() + i + 3) {
      out += static_cast<char>(v);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace e2e
