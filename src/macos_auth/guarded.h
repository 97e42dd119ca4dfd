#pragma once
// A value behind a lock that breaks when a holder fails while holding it: later holders are
// told, as the process-wide link state requires (a broken lock stores and gives nothing).
#include <exception>
#include <mutex>

namespace drelk::macos_auth {

template <class T>
class guarded {
 public:
  // Runs fn(value) under the lock; false (and fn not run) when the lock is broken.
  template <class F>
  bool with(F&& fn) {
    std::lock_guard lock(mu_);
    if (broken_) return false;
    struct breaker {
      bool& broken;
      int uncaught = std::uncaught_exceptions();
      ~breaker() {
        if (std::uncaught_exceptions() > uncaught) broken = true;
      }
    } b{broken_};
    fn(value_);
    return true;
  }

 private:
  std::mutex mu_;
  bool broken_ = false;
  T value_{};
};

}  // namespace drelk::macos_auth
