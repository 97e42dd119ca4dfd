// The embedded roots parsed once into an OpenSSL certificate store.
//
// Parsing the ~150 PEM roots costs far more than a loopback handshake, so it is
// done once per process, off the caller's thread; each connection's fresh TLS context then takes a
// reference to this store. The store is never changed after it is built, so
// sharing it shares no connection or session state.
#pragma once

typedef struct x509_store_st X509_STORE;

namespace http {

// Starts parsing the roots on a thread of their own (tens of milliseconds of certificate
// decoding), so a process that will soon connect does not pay for it on its main thread.
void start_parsing_embedded_roots();

// Null if the embedded roots could not all be parsed (callers must fail closed). Waits for a
// parse already under way.
X509_STORE* embedded_roots_store();

}  // namespace http
