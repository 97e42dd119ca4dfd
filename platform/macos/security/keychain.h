#pragma once
// The keychain that serves the Security calls of security.h, one per process. A program
// installs the Secret Service one by linking drelk_security_secret_service; until one is
// installed adds and queries answer errSecNotAvailable (and deletes find nothing), so a build
// without a keychain never keeps secrets anywhere else.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/macos/security/security.h"

namespace macos {

// Secret bytes that are wiped when they go away.
class secret_bytes {
 public:
  secret_bytes() = default;
  explicit secret_bytes(std::span<const std::uint8_t> b) : bytes_(b.begin(), b.end()) {}
  secret_bytes(const secret_bytes& o) : bytes_(o.bytes_) {}
  secret_bytes& operator=(const secret_bytes& o);
  secret_bytes(secret_bytes&& o) noexcept : bytes_(std::move(o.bytes_)) {}
  secret_bytes& operator=(secret_bytes&& o) noexcept;
  ~secret_bytes() { clear(); }

  std::span<const std::uint8_t> view() const { return bytes_; }
  bool operator==(const secret_bytes& o) const { return bytes_ == o.bytes_; }
  void clear();

 private:
  std::vector<std::uint8_t> bytes_;
};

// A store of generic-password items keyed by (service, account). Called on the thread that
// makes the Security call; answers the keychain's status codes.
class keychain {
 public:
  virtual ~keychain() = default;
  // A new item; errSecDuplicateItem when one with this service and account exists.
  virtual OSStatus add(const std::string& service, const std::string& account, const secret_bytes& secret,
                       uid_t owner) = 0;
  // The item's secret; errSecItemNotFound when there is none.
  virtual OSStatus copy(const std::string& service, const std::string& account, secret_bytes& secret) = 0;
  // Every item with this service and account; errSecItemNotFound when there was none.
  virtual OSStatus remove(const std::string& service, const std::string& account) = 0;
};

void install_keychain(std::shared_ptr<keychain> k);
std::shared_ptr<keychain> installed_keychain();

}  // namespace macos
