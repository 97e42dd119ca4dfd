/*
 * Reads a minisign signature as the manifest carries it and checks data against it with libsodium.
 * parse_signature accepts the raw file text or its base64, splits it into four lines and pulls out
 * the algorithm, key id, signature, trusted comment and global signature. verifier collects the
 * data incrementally, either feeding a BLAKE2b hash (prehashed) or keeping every byte (legacy);
 * finish hands the digest or the bytes to check. check matches the key id, verifies the Ed25519
 * signature and then the global signature over signature plus trusted comment. verify_file does
 * the same for a file on disk, reading prehashed files in pieces and mapping legacy ones whole.
 */
#include "platform/facilities/updater/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/text/base64.h"

namespace updater {

namespace {

using webshell::result;
using webshell::status;

// sodium_init runs once across all threads; its outcome is cached, so a failed initialisation is
// never retried.
bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

// Splits on '\n', dropping a '\r' before it; a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The manifest carries the signature file as base64 of its text; take either.
result<std::string> file_text(std::string_view text, const char* what) {
  // Raw file text is recognised by its first words; anything else must be padded base64 whose
  // decoding starts the same way.
  if (text.starts_with(untrusted_prefix)) return result<std::string>::success(std::string(text));
  auto bytes = base64::decode(text, base64::padding::required);
  if (!bytes) return result<std::string>::failure(std::string(what) + " is not base64 text");
  std::string decoded(bytes->begin(), bytes->end());
  if (!decoded.starts_with(untrusted_prefix))
    return result<std::string>::failure(std::string(what) +
                                         " does not begin with an untrusted comment");
  return result<std::string>::success(std::move(decoded));
}

// Bytes are printed from last to first, so {0x01, 0x02} prints as "0201".
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // minisign prints key ids as the little-endian number they are.
  for (std::size_t i = n; i-- > 0;) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace

result<signature> parse_signature(std::string_view text) {
  using R = result<signature>;
  auto file = file_text(text, "the signature");
  if (!file) return R::failure(file.error());
  auto lines = lines_of(file.value());
  // The lines are the untrusted comment, the signature line, the trusted comment and the global
  // signature; a stray extra line, even a blank one, fails here.
  if (lines.size() != 4) return R::failure("the signature file does not have four lines");
  auto line = base64::decode(lines[1], base64::padding::required);
  // 74 bytes are the two algorithm bytes, the eight key-id bytes and the 64 signature bytes copied
  // out below.
  if (!line || line->size() != 74) return R::failure("the signature line is not 74 bytes of base64");
  const std::vector<std::uint8_t>& raw = *line;
  signature s;
  // The algorithm bytes choose how the message is fed: "Ed" signs the data itself, "ED" signs its
  // hash.
  if (raw[0] == 'E' && raw[1] == 'd') s.kind = signature_kind::legacy;
  else if (raw[0] == 'E' && raw[1] == 'D') s.kind = signature_kind::prehashed;
  else return R::failure("the signature algorithm is unknown");
  std::memcpy(s.key_id.data(), raw.data() + 2, 8);
  std::memcpy(s.sig.data(), raw.data() + 10, 64);
  if (!lines[2].starts_with(trusted_prefix))
    return R::failure("the signature has no trusted comment");
  // Only the text after the prefix is kept, and check verifies the global signature over exactly
  // these bytes.
  s.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = base64::decode(lines[3], base64::padding::required);
  if (!global || global->size() != 64)
    return R::failure("the global signature is not 64 bytes of base64");
  std::memcpy(s.global_sig.data(), global->data(), 64);
  return s;
}

// hash is used only for the prehashed form and data only for the legacy one.
struct verifier::impl {
  public_key key;
  signature sig;
  crypto_generichash_state hash;
  std::vector<std::uint8_t> data;  // legacy form: the whole message
};

// The hash is initialised to libsodium's largest digest, 64 bytes, the BLAKE2b-512 size the
// prehashed form signs.
verifier::verifier(const public_key& key, const signature& sig) : p_(std::make_unique<impl>(impl{key, sig, {}, {}})) {
  if (sodium_ready() && sig.kind == signature_kind::prehashed)
    crypto_generichash_init(&p_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

verifier::~verifier() = default;

// Prehashed input is folded into the hash, so memory stays fixed; legacy input is appended and
// grows with the message.
void verifier::update(const std::uint8_t* data, std::size_t size) {
  if (p_->sig.kind == signature_kind::prehashed)
    crypto_generichash_update(&p_->hash, data, size);
  else
    p_->data.insert(p_->data.end(), data, data + size);
}

namespace {

// The key id is compared first so a different signing key gets its own message; only then are the
// data signature and the global signature checked, in that order.
status check(const public_key& key, const signature& sig, const std::uint8_t* msg,
             std::size_t size) {
  if (!sodium_ready()) return status::failure("libsodium could not be initialised");
  if (sig.key_id != key.key_id)
    return status::failure("the update was signed by another key (key id " +
                           hex(sig.key_id.data(), 8) + ", expected " + hex(key.key_id.data(), 8) +
                           ")");
  if (crypto_sign_verify_detached(sig.sig.data(), msg, size, key.key.data()) != 0)
    return status::failure("the signature does not match the update");
  // The global signature covers the signature and the trusted comment together.
  std::vector<std::uint8_t> global(sig.sig.begin(), sig.sig.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return status::failure("the trusted comment of the signature does not match");
  return status::success();
}

}  // namespace

// Legacy verifies the collected bytes directly; prehashed finalises the 64-byte digest and
// verifies the signature over that digest.
status verifier::finish() {
  if (p_->sig.kind == signature_kind::legacy)
    return check(p_->key, p_->sig, p_->data.data(), p_->data.size());
  std::uint8_t digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&p_->hash, digest, sizeof digest);
  return check(p_->key, p_->sig, digest, sizeof digest);
}

// libsodium is confirmed before the file is opened, so an initialisation failure costs no I/O.
status verify_file(const std::string& path, const public_key& key, const signature& sig) {
  if (!sodium_ready()) return status::failure("libsodium could not be initialised");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status::failure("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return status::failure(path + " is not a regular file");
  }
  // The size from fstat is compared with the bytes actually read in the prehashed path.
  const auto size = static_cast<std::size_t>(st.st_size);
  if (sig.kind == signature_kind::prehashed) {
    // Read in pieces rather than mapped: faulting the pages of a mapping in costs more than
    // copying them out of the page cache, and a piece this size stays in the CPU's cache while
    // it is hashed.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<std::uint8_t> piece(256 * 1024);
    // The same verifier as for downloads hashes the pieces, so files and streams are checked
    // identically.
    verifier v(key, sig);
    std::size_t total = 0;
    for (;;) {
      ssize_t n = read(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        close(fd);
        return status::failure("cannot read " + path + ": " + std::strerror(err));
      }
      if (n == 0) break;
      v.update(piece.data(), static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
    }
    close(fd);
    // A file that changed size while it was read is not the file that was checked.
    if (total != size) return status::failure(path + " changed while it was checked");
    return v.finish();
  }
  // mmap rejects a zero length, so an empty file is checked directly as an empty message.
  if (size == 0) {
    close(fd);
    return check(key, sig, nullptr, 0);
  }
  // The legacy form signs the whole file as one message.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed, so the descriptor is released at once.
  close(fd);
  if (map == MAP_FAILED) return status::failure("cannot map " + path + ": " + std::strerror(errno));
  madvise(map, size, MADV_SEQUENTIAL);
  // The legacy check needs the whole file as one contiguous message, which the mapping provides
  // without copying it into memory.
  status result = check(key, sig, static_cast<const std::uint8_t*>(map), size);
  munmap(map, size);
  return result;
}

}  // namespace updater
