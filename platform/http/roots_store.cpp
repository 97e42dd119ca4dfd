#include "platform/http/roots_store.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>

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

X509_STORE* embedded_roots_store() {
  // Built on first use (thread-safe static), kept until exit.
  static X509_STORE* const store = build_store();
  return store;
}

}  // namespace http
