#pragma once
// The keychain calls for generic-password items: add, query, delete, and the access object
// that names a new item's owner. Every call answers an OSStatus with the keychain's own
// codes, whichever keychain serves it (see keychain.h): on this desktop the Secret Service.
#include <sys/types.h>

#include <cstdint>

#include "platform/macos/security/core_foundation.h"

namespace macos {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUserCanceled = -128;           // an unlock prompt was dismissed
inline constexpr OSStatus errSecParam = -50;                   // a query without what it needs
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecInternalComponent = -2070;     // any other failure of the keychain
                                                               // or of the bus that carries it
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecNotAvailable = -25291;         // no keychain service (no Secret
                                                               // Service on the session bus, or no bus)
inline constexpr OSStatus errSecDuplicateItem = -25299;        // an item with this service and
                                                               // account exists
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308; // locked, and unlocking it needs
                                                               // a prompt that cannot be shown

// Query and attribute keys, and the one item class.
extern const CFStringRef kSecClass;
extern const CFStringRef kSecClassGenericPassword;
extern const CFStringRef kSecAttrService;
extern const CFStringRef kSecAttrAccount;
extern const CFStringRef kSecAttrAccess;
extern const CFStringRef kSecValueData;
extern const CFStringRef kSecReturnData;

// The access object: who owns a new item. The Secret Service keeps no per-item access list
// (a collection belongs to the user whose session holds it), so the object is a record of the
// owner that SecItemAdd checks and the keychain is told.
struct sec_access;
using SecAccessRef = const sec_access*;
using SecAccessOwnerType = std::uint32_t;
inline constexpr SecAccessOwnerType kSecUseOnlyUID = 1;
inline constexpr SecAccessOwnerType kSecUseOnlyGID = 2;

// Null on failure. Only kSecUseOnlyUID without an access list is served; `error`, when
// given, is set to null (failures carry no detail).
SecAccessRef SecAccessCreateWithOwnerAndACL(uid_t userId, gid_t groupId, SecAccessOwnerType ownerType,
                                            CFArrayRef acls, CFErrorRef* error);

// Adds a generic password: kSecClass, kSecAttrService and kSecAttrAccount (strings),
// kSecValueData (data), optionally kSecAttrAccess. errSecDuplicateItem when an item with the
// same service and account exists. `result` must be null (nothing is returned).
OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef* result);

// Finds the generic password with this kSecAttrService and kSecAttrAccount; with
// kSecReturnData = kCFBooleanTrue, `result` receives its data (the caller releases it).
OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef* result);

// Deletes the generic passwords with this kSecAttrService and kSecAttrAccount;
// errSecItemNotFound when there were none.
OSStatus SecItemDelete(CFDictionaryRef query);

}  // namespace macos
