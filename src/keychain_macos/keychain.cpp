/*
 * Stores small secrets as generic-password keychain items whose account is a slot name read from a
 * file under HOME. Reads resolve the slot through current_slot and then query the item with its
 * data returned. Writes delete and then add under that slot; when that is refused, they store the
 * secret under a fresh rotated slot and then rewrite the slot file to name it. Every query is
 * built by item_query, and CoreFoundation objects sit in cf_owned so they are released on each
 * return path.
 */
#include "src/keychain_macos/keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text/utf8.h"
#include "src/external_link.h"
#include "src/keychain_macos/cf_owned.h"

namespace drelk {

namespace {

using namespace macos;

// Relative to HOME; slot_path joins it between HOME and the sanitised file name.
constexpr std::string_view slot_dir = "Library/Application Support/drelk/keychain";

// Joins path components: a separator between two, unless the first is empty or ends in '/'.
std::string join(std::string a, std::string_view b) {
  // Example: join("/h", "a") gives "/h/a", join("/h/", "a") gives "/h/a" and join("", "a") gives
  // "a".
  if (!a.empty() && a.back() != '/') a += '/';
  a += b;
  return a;
}

// Empty (null inside) when the bytes are not valid UTF-8 or creation fails; item_query checks for
// that.
cf_owned<CFStringRef> cf_string(std::string_view text) {
  return cf_owned<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                       static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// A query: the class pair, service and account, then `extra` pairs. Null when a text could
// not be made into a string.
cf_owned<CFDictionaryRef> item_query(std::string_view service, std::string_view account,
                                     std::initializer_list<std::pair<CFTypeRef, CFTypeRef>> extra = {}) {
  auto svc = cf_string(service);
  auto acct = cf_string(account);
  if (!svc || !acct) return cf_owned<CFDictionaryRef>();
  // The keys and values are borrowed pointers; the dictionary's CFType callbacks retain them, so
  // svc and acct may be released once it is created.
  auto [class_key, class_value] = class_pair();
  std::vector<const void*> keys = {class_key, kSecAttrService, kSecAttrAccount};
  std::vector<const void*> values = {class_value, svc.get(), acct.get()};
  for (auto [k, v] : extra) {
    keys.push_back(k);
    values.push_back(v);
  }
  return cf_owned<CFDictionaryRef>(CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(),
                                                      static_cast<CFIndex>(keys.size()),
                                                      &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// "app-{pid}-{nanoseconds since the epoch}", 0 for a clock before the epoch.
std::string rotated_slot() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 128 bits, so seconds times one billion cannot overflow.
  unsigned __int128 ns = 0;
  if (now.tv_sec >= 0) ns = static_cast<unsigned __int128>(now.tv_sec) * 1000000000u + static_cast<unsigned>(now.tv_nsec);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(ns % 10)));
    ns /= 10;
  } while (ns);
  // Example: pid 412 at 1.5 seconds past the epoch gives "app-412-1500000000".
  return "app-" + std::to_string(static_cast<std::uint32_t>(getpid())) + "-" + digits;
}

// The whole content of a regular file; none when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st{};
  // Anything but a regular file, such as a directory, yields none.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.emplace();
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) text->append(buf, static_cast<std::size_t>(n));
      else if (n == 0) break;
      else if (errno != EINTR) {
        // Any read error other than EINTR drops the partial text, so a half-read file counts as
        // unreadable.
        text.reset();
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::pair<CFStringRef, CFStringRef> class_pair() { return {kSecClass, kSecClassGenericPassword}; }

std::string slot_path(std::string_view service, std::string_view key) {
  const char* home = std::getenv("HOME");
  std::string name;
  // Every byte outside the kept set, including '/' and all non-ASCII bytes, is dropped: service
  // "s" with key "a/b c" gives the file name "s.abc".
  for (char c : std::string(service) + "." + std::string(key)) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (kept) name += c;
  }
  return join(join(home ? home : "", slot_dir), name);
}

std::string current_slot(std::string_view service, std::string_view key) {
  auto text = read_whole_file(slot_path(service, key));
  if (text && utf8::valid(*text)) {
    std::string_view slot = trim_white_space(*text);
    if (!slot.empty()) return std::string(slot);
  }
  // Example: key "default" falls back to the account "default.app".
  return std::string(key) + ".app";
}

std::optional<std::string> read_secret(std::string_view service, std::string_view key) {
  // kSecReturnData makes SecItemCopyMatching hand back the item's data as CFData in found.
  auto query = item_query(service, current_slot(service, key), {{kSecReturnData, kCFBooleanTrue}});
  if (!query) return std::nullopt;
  cf_owned<CFTypeRef> found;
  if (SecItemCopyMatching(query.get(), found.out()) != errSecSuccess || !found) return std::nullopt;
  if (CFGetTypeID(found.get()) != CFDataGetTypeID()) return std::nullopt;
  auto data = static_cast<CFDataRef>(found.get());
  std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<std::size_t>(CFDataGetLength(data)));
  // The blank check trims only a view; the returned text keeps its white space.
  if (!utf8::valid(text) || trim_white_space(text).empty()) return std::nullopt;
  return text;
}

webshell::status add_secret(std::string_view service, std::string_view account, std::span<const std::uint8_t> secret) {
  // An access object built from the current user id with kSecUseOnlyUID is attached to the new
  // item.
  cf_owned<SecAccessRef> access(SecAccessCreateWithOwnerAndACL(getuid(), 0, kSecUseOnlyUID, nullptr, nullptr));
  if (!access) return webshell::failure("keychain access object failed");
  cf_owned<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, secret.data(), static_cast<CFIndex>(secret.size())));
  // Stays errSecParam when the data or the query cannot be built, so those failures report that
  // status.
  OSStatus st = errSecParam;
  if (data) {
    auto query = item_query(service, account, {{kSecValueData, data.get()}, {kSecAttrAccess, access.get()}});
    if (query) st = SecItemAdd(query.get(), nullptr);
  }
  if (st != errSecSuccess) return webshell::failure("keychain add failed (" + std::to_string(st) + ")");
  return webshell::status::success();
}

OSStatus delete_secret(std::string_view service, std::string_view account) {
  auto query = item_query(service, account);
  if (!query) return errSecParam;
  return SecItemDelete(query.get());
}

webshell::status replace_secret(std::string_view service, std::string_view account,
                                std::span<const std::uint8_t> secret) {
  OSStatus st = delete_secret(service, account);
  // A missing item is no obstacle: the add goes ahead as for a first write.
  if (st == errSecSuccess || st == errSecItemNotFound) return add_secret(service, account, secret);
  // These three statuses mean the keychain refused access, and they are reported apart from other
  // delete failures.
  if (st == errSecInteractionNotAllowed || st == errSecAuthFailed || st == errSecUserCanceled)
    return webshell::failure("keychain access denied (" + std::to_string(st) + ")");
  return webshell::failure("keychain delete failed (" + std::to_string(st) + ")");
}

webshell::status write_secret(std::string_view service, std::string_view key, const std::optional<std::string>& secret) {
  std::string path = slot_path(service, key);
  std::string slot = current_slot(service, key);
  if (!secret || secret->empty()) {
    (void)delete_secret(service, slot);
    // A rotation may have left the secret's earlier value under the default slot, which
    // reads fall back to once the slot file is gone: a deleted secret must not come back.
    std::string default_slot = std::string(key) + ".app";
    if (slot != default_slot) (void)delete_secret(service, default_slot);
    // A file only: whatever else sits at the path stays.
    (void)::unlink(path.c_str());
    return webshell::status::success();
  }
  if (replace_secret(service, slot, bytes_of(*secret))) return webshell::status::success();

  // The current slot cannot be written: move to a fresh one. The item left under the old
  // slot, if its delete was refused, stays where it is.
  std::string rotated = rotated_slot();
  // A failure here is returned as is, and the slot file still names the old slot.
  auto stored = replace_secret(service, rotated, bytes_of(*secret));
  if (!stored) return stored;
  std::error_code ignored;
  // The slot file is rewritten only after the item is stored under the rotated slot, so a failed
  // store leaves readers on the previous slot.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // Truncates the file and writes the bare slot name; current_slot trims it back when reading.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << rotated;
  return webshell::status::success();
}

}  // namespace drelk
