#pragma once
// Owns one CoreFoundation reference and releases it when it goes out of scope, so every
// object a keychain call creates is released before the call returns.
#include <utility>

#include "platform/macos/security/core_foundation.h"

namespace drelk {

template <class Ref>
class cf_owned {
 public:
  cf_owned() = default;
  explicit cf_owned(Ref r) : ref_(r) {}
  cf_owned(const cf_owned&) = delete;
  cf_owned& operator=(const cf_owned&) = delete;
  ~cf_owned() {
    if (ref_) macos::CFRelease(ref_);
  }

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // For an out-parameter; the slot must be empty.
  macos::CFTypeRef* out() { return reinterpret_cast<macos::CFTypeRef*>(&ref_); }

 private:
  Ref ref_ = nullptr;
};

}  // namespace drelk
