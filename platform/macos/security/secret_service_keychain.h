#pragma once
// The keychain on this desktop: the Secret Service on the session bus, through libsecret.
// Items live in the default ("login") collection under a schema of ours whose attributes are
// "service" and "account"; the secret is kept as bytes ("application/octet-stream") and the
// label names the program and the service. Secrets cross the bus in an encrypted session.
//
// Statuses, as the keychain gives them:
//   errSecItemNotFound (-25300)          nothing matches
//   errSecDuplicateItem (-25299)         adding an item that exists (the Secret Service would
//                                        replace it silently, so an add looks first)
//   errSecInteractionNotAllowed (-25308) the collection is locked and cannot be unlocked
//                                        without a prompt, which cannot be shown (no display)
//   errSecUserCanceled (-128)            the unlock prompt was dismissed (the Secret Service
//                                        also reports a prompt it failed to show so)
//   errSecNotAvailable (-25291)          no Secret Service on the bus, or no session bus
//   errSecInternalComponent (-2070)      any other failure of the Secret Service or of D-Bus
#include <memory>

#include "platform/macos/security/keychain.h"

namespace macos {

std::shared_ptr<keychain> make_secret_service_keychain();

// The schema's name, for tools that look items up ("secret-tool search").
inline constexpr const char* secret_schema_name = "com.drelk.desktop.GenericPassword";

}  // namespace macos
