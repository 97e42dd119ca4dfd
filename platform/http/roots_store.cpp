#include "platform/http/roots_store.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <future>
#include <system_error>
#include <thread>

#include "platform/http/embedded_roots.h"

namespace http {
namespace {

X509_STORE* build_store() {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(embedded_roots_pem.data(), static_cast<int>(embedded_roots_pem.size()));
  if (store == nullptr || bio == nullptr) {
    X509_STORE_free(store);
    BIO_free(bio);
    return nullptr;
  }
  std::size_t added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  // The same flag curl puts on the stores it builds itself.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  if (added != embedded_roots_count) {  // a lost root is a build fault: trust nothing
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

}  // namespace

namespace {

// The store being built, or built; started once by whichever comes first. Never destroyed:
// the offline monitor's thread may still probe while the process exits, after static
// destructors have begun.
const std::shared_future<X509_STORE*>& store_being_built() {
  static const auto* store = new std::shared_future<X509_STORE*>([] {
    std::promise<X509_STORE*> parsed;
    auto built = parsed.get_future().share();
    try {
      std::thread([parsed = std::move(parsed)]() mutable { parsed.set_value(build_store()); }).detach();
      return built;
    } catch (const std::system_error&) {
      // No thread to be had: the first user parses them.
      return std::async(std::launch::deferred, build_store).share();
    }
  }());
  return *store;
}

}  // namespace

void start_parsing_embedded_roots() {
  // The parse may still run when the process exits (a second launch hands off at once): no
  // OpenSSL clean-up at exit under its feet.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  (void)store_being_built();
}

X509_STORE* embedded_roots_store() {
  // Kept until exit; a caller before the parse is done waits for it.
  return store_being_built().get();
}

}  // namespace http
