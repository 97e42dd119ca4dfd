/*
 * Implements the keychain calls on top of whichever keychain object is installed, with one
 * mutex-guarded shared state holding that object, the forced test statuses and the call counts.
 * Each Sec call first asks next_forced, which counts the call and may answer a queued status
 * without reaching the keychain. Otherwise key_of pulls the service and account out of the query,
 * and the call is passed to the installed keychain. Until install_keychain supplies one, a
 * no_keychain answers every call.
 */
#include "platform/macos/security/security.h"

#include <unistd.h>

#include <array>
#include <deque>
#include <mutex>

#include "platform/macos/security/cf_objects.h"
#include "platform/macos/security/keychain.h"
#include "platform/macos/security/testing.h"

namespace macos {

const CFStringRef kSecClass = cf_constant_string("class");
const CFStringRef kSecClassGenericPassword = cf_constant_string("genp");
const CFStringRef kSecAttrService = cf_constant_string("svce");
const CFStringRef kSecAttrAccount = cf_constant_string("acct");
const CFStringRef kSecAttrAccess = cf_constant_string("acls");
const CFStringRef kSecValueData = cf_constant_string("v_Data");
const CFStringRef kSecReturnData = cf_constant_string("r_Data");

// Holds only the owner's uid; SecItemAdd tells it apart from other CF objects by its kind tag.
struct sec_access : cf_object {
  explicit sec_access(uid_t o) : cf_object(cf_kind::access), owner(o) {}
  const uid_t owner;
};

namespace {

// Answers every call while no keychain is installed.
class no_keychain : public keychain {
 public:
  OSStatus add(const std::string&, const std::string&, const secret_bytes&, uid_t) override {
    return errSecNotAvailable;
  }
  OSStatus copy(const std::string&, const std::string&, secret_bytes&) override { return errSecNotAvailable; }
  // Nothing to delete where nothing can be stored.
  OSStatus remove(const std::string&, const std::string&) override { return errSecItemNotFound; }
};

struct state {
  std::mutex mu;
  // Never null: install_keychain turns a null argument into a fresh no_keychain, so callers use
  // installed_keychain() without checking.
  std::shared_ptr<keychain> installed = std::make_shared<no_keychain>();
  // One status queue and one counter per testing::sec_operation, indexed by the enum's value; 4
  // matches its four enumerators.
  std::array<std::deque<std::optional<OSStatus>>, 4> forced;
  std::array<std::size_t, 4> calls{};
};

// Function-local, so a keychain installed by another file's static initialiser finds it.
state& shared() {
  static state s;
  return s;
}

// Counts the call and gives its forced status, if any.
std::optional<OSStatus> next_forced(testing::sec_operation op) {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  auto i = static_cast<std::size_t>(op);
  ++s.calls[i];
  // A queued empty entry is still popped and returned as nullopt, so that call is consumed from
  // the queue yet goes through.
  if (s.forced[i].empty()) return std::nullopt;
  auto f = s.forced[i].front();
  s.forced[i].pop_front();
  return f;
}

// The generic-password item a query names: its service and account.
struct item_key {
  std::string service, account;
};

// Nullopt when the query is not a dictionary, its class is not the generic password, or the
// service or account is missing or not a string.
std::optional<item_key> key_of(CFDictionaryRef query) {
  if (!as_dictionary(query)) return std::nullopt;
  if (!CFEqual(CFDictionaryGetValue(query, kSecClass), kSecClassGenericPassword)) return std::nullopt;
  auto* service = as_string(CFDictionaryGetValue(query, kSecAttrService));
  auto* account = as_string(CFDictionaryGetValue(query, kSecAttrAccount));
  if (!service || !account) return std::nullopt;
  return item_key{service->text, account->text};
}

}  // namespace

// The self-assignment test keeps clear() from wiping the source before it is copied.
secret_bytes& secret_bytes::operator=(const secret_bytes& o) {
  if (this != &o) {
    clear();
    bytes_ = o.bytes_;
  }
  return *this;
}

secret_bytes& secret_bytes::operator=(secret_bytes&& o) noexcept {
  if (this != &o) {
    clear();
    bytes_ = std::move(o.bytes_);
  }
  return *this;
}

// The bytes are overwritten before the container is emptied, so the old secret does not stay in
// its storage.
void secret_bytes::clear() {
  wipe_bytes(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void install_keychain(std::shared_ptr<keychain> k) {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  s.installed = k ? std::move(k) : std::make_shared<no_keychain>();
}

// Returns a copy of the shared_ptr, so a keychain replaced during a call stays alive until that
// call returns.
std::shared_ptr<keychain> installed_keychain() {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  return s.installed;
}

SecAccessRef SecAccessCreateWithOwnerAndACL(uid_t userId, gid_t, SecAccessOwnerType ownerType, CFArrayRef acls,
                                            CFErrorRef* error) {
  if (error) *error = nullptr;
  // Only a forced non-zero status gives null; a forced errSecSuccess or an empty entry falls
  // through to the normal checks.
  if (auto f = next_forced(testing::sec_operation::access_create); f && *f != errSecSuccess) return nullptr;
  // The owner alone is all a Secret Service item can carry.
  if (ownerType != kSecUseOnlyUID || acls) return nullptr;
  return new sec_access(userId);
}

OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef* result) {
  // Unlike access_create, any forced value, errSecSuccess included, is returned here without
  // reaching the keychain.
  if (auto f = next_forced(testing::sec_operation::item_add)) return *f;
  auto key = key_of(attributes);
  auto* data = as_data(CFDictionaryGetValue(attributes, kSecValueData));
  if (!key || !data || result) return errSecParam;
  // Without kSecAttrAccess the owner is the process's real uid, so the check below passes.
  uid_t owner = getuid();
  if (CFTypeRef a = CFDictionaryGetValue(attributes, kSecAttrAccess)) {
    const cf_object* o = cf_cast(a);
    // The kind test guards the static_cast below against any other CF object stored under
    // kSecAttrAccess.
    if (o->kind != cf_kind::access) return errSecParam;
    owner = static_cast<const sec_access*>(o)->owner;
  }
  // Items belong to the session's user: an access object naming anyone else is refused.
  if (owner != getuid()) return errSecParam;
  return installed_keychain()->add(key->service, key->account, secret_bytes(data->bytes), owner);
}

OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef* result) {
  // Cleared first, so every failure leaves it null; a forced errSecSuccess also returns with it
  // still null.
  if (result) *result = nullptr;
  if (auto f = next_forced(testing::sec_operation::item_copy_matching)) return *f;
  auto key = key_of(query);
  if (!key) return errSecParam;
  bool return_data = CFEqual(CFDictionaryGetValue(query, kSecReturnData), kCFBooleanTrue);
  // Passing a result without kSecReturnData = true is refused; with a null result the call only
  // tests whether the item exists.
  if (result && !return_data) return errSecParam;
  secret_bytes secret;
  OSStatus st = installed_keychain()->copy(key->service, key->account, secret);
  if (st != errSecSuccess || !result) return st;
  auto bytes = secret.view();
  // The data is copied into a new CFData that the caller releases.
  CFDataRef d = CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
  if (!d) return errSecAllocate;
  *result = d;
  return errSecSuccess;
}

OSStatus SecItemDelete(CFDictionaryRef query) {
  if (auto f = next_forced(testing::sec_operation::item_delete)) return *f;
  auto key = key_of(query);
  if (!key) return errSecParam;
  return installed_keychain()->remove(key->service, key->account);
}

namespace testing {

// Appends, so statuses from later calls queue behind those still unused.
void force_statuses(sec_operation op, std::vector<std::optional<OSStatus>> statuses) {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  auto& q = s.forced[static_cast<std::size_t>(op)];
  q.insert(q.end(), statuses.begin(), statuses.end());
}

// The installed keychain is left as it is.
void reset() {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  for (auto& q : s.forced) q.clear();
  s.calls.fill(0);
}

std::size_t calls(sec_operation op) {
  auto& s = shared();
  std::lock_guard lock(s.mu);
  return s.calls[static_cast<std::size_t>(op)];
}

}  // namespace testing

}  // namespace macos
