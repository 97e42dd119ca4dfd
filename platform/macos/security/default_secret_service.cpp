// The program's keychain is the Secret Service. Compiled into each program that links
// drelk_security_secret_service (an interface source), so the installation runs before main
// without anything in the program calling it.
#include "platform/macos/security/secret_service_keychain.h"

namespace {

const bool installed = [] {
  macos::install_keychain(macos::make_secret_service_keychain());
  return true;
}();

}  // namespace
