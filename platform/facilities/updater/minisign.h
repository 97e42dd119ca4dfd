#pragma once
// Signatures in the published minisign format, checked with libsodium: Ed25519 over the
// file (legacy "Ed") or over its BLAKE2b-512 hash (prehashed "ED"), the key id matched,
// and the trusted comment's global signature.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace updater {

// The key comes from the facility settings, decoded by webshell::decode_update_pubkey.
using public_key = webshell::minisign_public_key;

enum class signature_kind { legacy, prehashed };

struct signature {
  signature_kind kind = signature_kind::prehashed;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_sig{};
};

// The signature as the manifest carries it: base64 of the whole signature file, or the
// file's text itself.
webshell::result<signature> parse_signature(std::string_view text);

// Hashes or keeps the signed data as it arrives, so a download is checked without a second
// read; then checks the signature over what it saw.
class verifier {
 public:
  verifier(const public_key& key, const signature& sig);
  ~verifier();
  verifier(const verifier&) = delete;
  verifier& operator=(const verifier&) = delete;
  // The legacy form keeps the whole message: the caller bounds its size.
  void update(const std::uint8_t* data, std::size_t size);
  webshell::status finish();

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// Checks a whole file on disk.
webshell::status verify_file(const std::string& path, const public_key& key, const signature& sig);

}  // namespace updater
