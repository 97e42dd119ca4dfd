#pragma once
// Small secrets as generic-password items in the user's login keychain. A secret is named
// by (service, key); the keychain account that holds it is the key's current slot, kept in
// a slot file under HOME. When the item under the current slot cannot be replaced, the
// secret moves to a fresh rotated slot and the slot file follows, so readers never notice.
// Main thread only; nothing here writes to standard error.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/macos/security/security.h"
#include "platform/shell/status.h"

namespace drelk {

// kSecClass = kSecClassGenericPassword, the first pair of every query.
std::pair<macos::CFStringRef, macos::CFStringRef> class_pair();

// HOME (raw bytes; empty when unset, so relative to the working directory) /
// "Library/Application Support/drelk/keychain" / service "." key, keeping only ASCII letters,
// digits, '-' and '.' of the name.
std::string slot_path(std::string_view service, std::string_view key);

// The slot file's trimmed text, or key + ".app" when the file is missing, unreadable, not
// UTF-8 or blank.
std::string current_slot(std::string_view service, std::string_view key);

// The secret under the current slot; none when there is no item, the keychain refuses, or
// the data is not UTF-8 text or is blank. Never trimmed.
std::optional<std::string> read_secret(std::string_view service, std::string_view key);

// Stores a present, non-empty secret (rotating to a new slot when the current one cannot be
// replaced); an absent or empty one deletes the item and the slot file and always succeeds.
webshell::status write_secret(std::string_view service, std::string_view key,
                              const std::optional<std::string>& secret);

// Delete, then add.
webshell::status replace_secret(std::string_view service, std::string_view account,
                                std::span<const std::uint8_t> secret);
webshell::status add_secret(std::string_view service, std::string_view account,
                            std::span<const std::uint8_t> secret);
// The delete's status; 0 when it deleted.
macos::OSStatus delete_secret(std::string_view service, std::string_view account);

}  // namespace drelk
