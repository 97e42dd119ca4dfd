/*
 * Maps the page's session token and PKCE verifier onto keychain secrets, each under a service name
 * ending in the variant, which is read from the environment on every call.
 */
#include "src/keychain_macos/secret_commands.h"

#include "src/external_link.h"
#include "src/keychain_macos/keychain.h"
#include "src/shell/variant.h"

namespace drelk {

namespace {

constexpr const char* session_key = "default";
constexpr const char* verifier_key = "verifier";

std::string session_service() { return "drelk.desktop.session." + variant_from_env(); }
std::string oauth_service() { return "drelk.desktop.oauth." + variant_from_env(); }

}  // namespace

std::optional<std::string> session_token_read() { return read_secret(session_service(), session_key); }

webshell::status session_token_write(const std::optional<std::string>& token) {
  return write_secret(session_service(), session_key, token);
}

std::optional<std::string> oauth_pkce_read() { return read_secret(oauth_service(), verifier_key); }

webshell::status oauth_pkce_write(const std::string& verifier) {
  std::string_view trimmed = trim_white_space(verifier);
  if (trimmed.empty()) return webshell::failure("PKCE verifier is empty.");
  // The trimmed copy is stored, so a later read returns the verifier without the surrounding white
  // space.
  return write_secret(oauth_service(), verifier_key, std::string(trimmed));
}

std::optional<std::string> oauth_pkce_take() {
  std::string service = oauth_service();
  auto verifier = read_secret(service, verifier_key);
  // Deletion follows only a successful read, so a take with nothing stored writes nothing.
  if (verifier) (void)write_secret(service, verifier_key, std::nullopt);
  return verifier;
}

}  // namespace drelk
