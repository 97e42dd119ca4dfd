#pragma once
// Seams for tests of code that calls the keychain: statuses forced per operation and per
// call in front of whichever keychain is installed, a count of the calls that reached each
// operation, and the number of CoreFoundation objects alive.
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/macos/security/security.h"

namespace macos::testing {

enum class sec_operation { access_create, item_add, item_copy_matching, item_delete };

// The next calls of `op` answer these statuses one by one without reaching the keychain; an
// empty entry lets that call through. A forced non-zero status for access_create makes
// SecAccessCreateWithOwnerAndACL give null.
void force_statuses(sec_operation op, std::vector<std::optional<OSStatus>> statuses);
// Drops every forced status and zeroes the call counts.
void reset();
// Calls of `op` since the last reset, forced or not.
std::size_t calls(sec_operation op);

}  // namespace macos::testing

namespace macos {
long cf_live_objects();
}
