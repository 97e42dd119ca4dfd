/*
 * Keeps items in a map keyed by service and account, and every method holds the one mutex, so each
 * add, copy or remove sees the map whole.
 */
#include "platform/macos/security/memory_keychain.h"

namespace macos {

OSStatus memory_keychain::add(const std::string& service, const std::string& account, const secret_bytes& secret,
                              uid_t owner) {
  std::lock_guard lock(mu_);
  // try_emplace leaves an existing item untouched, so a second add cannot overwrite a stored
  // secret.
  if (!items_.try_emplace({service, account}, item{secret, owner}).second) return errSecDuplicateItem;
  return errSecSuccess;
}

OSStatus memory_keychain::copy(const std::string& service, const std::string& account, secret_bytes& secret) {
  std::lock_guard lock(mu_);
  auto it = items_.find({service, account});
  if (it == items_.end()) return errSecItemNotFound;
  secret = it->second.secret;
  return errSecSuccess;
}

OSStatus memory_keychain::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(mu_);
  return items_.erase({service, account}) ? errSecSuccess : errSecItemNotFound;
}

std::map<memory_keychain::key, memory_keychain::item> memory_keychain::items() const {
  std::lock_guard lock(mu_);
  // Returns a copy taken under the lock, secrets included.
  return items_;
}

}  // namespace macos
