#pragma once
// A keychain in memory, for tests: nothing leaves the process.
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/macos/security/keychain.h"

namespace macos {

class memory_keychain : public keychain {
 public:
  struct item {
    secret_bytes secret;
    uid_t owner = 0;
  };
  using key = std::pair<std::string, std::string>;  // service, account

  OSStatus add(const std::string& service, const std::string& account, const secret_bytes& secret,
               uid_t owner) override;
  OSStatus copy(const std::string& service, const std::string& account, secret_bytes& secret) override;
  OSStatus remove(const std::string& service, const std::string& account) override;

  // What is stored, for inspection.
  std::map<key, item> items() const;

 private:
  mutable std::mutex mu_;
  std::map<key, item> items_;
};

}  // namespace macos
