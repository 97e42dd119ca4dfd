#pragma once
// The page's two secrets: its session token and the PKCE verifier of a sign-in under way.
// Each call reads the build variant afresh; each variant has its own items.
#include <optional>
#include <string>

#include "platform/shell/status.h"

namespace drelk {

// Null (none) for no token, a keychain refusal, or data that is not readable, non-blank text.
std::optional<std::string> session_token_read();
// Stored as given; none or "" deletes.
webshell::status session_token_write(const std::optional<std::string>& token);

std::optional<std::string> oauth_pkce_read();
// Stored trimmed; "PKCE verifier is empty." when nothing is left.
webshell::status oauth_pkce_write(const std::string& verifier);
// Reads the verifier, then deletes it when there was one.
std::optional<std::string> oauth_pkce_take();

}  // namespace drelk
