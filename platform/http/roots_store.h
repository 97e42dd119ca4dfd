// The embedded roots parsed once into an OpenSSL certificate store.
//
// Parsing the ~150 PEM roots costs far more than a loopback handshake, so it is
// done once per process; each connection's fresh TLS context then takes a
// reference to this store. The store is never changed after it is built, so
// sharing it shares no connection or session state.
#pragma once

typedef struct x509_store_st X509_STORE;

namespace http {

// Null if the embedded roots could not all be parsed (callers must fail closed).
X509_STORE* embedded_roots_store();

}  // namespace http
