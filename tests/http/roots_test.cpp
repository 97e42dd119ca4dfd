// The embedded trust anchors: every public root plus the test root, intact.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/http/embedded_roots.h"
#include "tests/support/test_certs.h"

namespace {

// Frees each parsed certificate with X509_free when its x509_ptr goes away.
struct x509_free {
  void operator()(X509* x) const { X509_free(x); }
};
using x509_ptr = std::unique_ptr<X509, x509_free>;

std::vector<x509_ptr> parse_all(std::string_view pem) {
  std::vector<x509_ptr> certs;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.emplace_back(x);
  BIO_free(bio);
  return certs;
}

x509_ptr read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  // A missing file gives a null pointer, which the caller's ASSERT_TRUE reports with the path.
  if (f == nullptr) return nullptr;
  x509_ptr x{PEM_read_X509(f, nullptr, nullptr, nullptr)};
  std::fclose(f);
  return x;
}

bool contains(const std::vector<x509_ptr>& set, const X509* cert) {
  for (const auto& c : set) {
    // X509_cmp returns 0 for equal certificates, so membership means an exact certificate match.
    if (X509_cmp(c.get(), cert) == 0) return true;
  }
  return false;
}

TEST(embedded_roots, every_public_root_and_the_test_root_parse) {
  const auto certs = parse_all(http::embedded_roots_pem);
  std::size_t public_roots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DRELK_PUBLIC_ROOTS_DIR)) {
    if (entry.path().extension() != ".crt") continue;
    ++public_roots;
    const x509_ptr root = read_file(entry.path());
    ASSERT_TRUE(root) << entry.path();
    EXPECT_TRUE(contains(certs, root.get())) << entry.path();
  }
  EXPECT_GE(public_roots, 121u);
  // The embedded set must be every .crt in the directory plus the test root and nothing else, so
  // its size is the public count plus one, and the same number as embedded_roots_count.
  EXPECT_EQ(certs.size(), public_roots + 1);
  EXPECT_EQ(certs.size(), http::embedded_roots_count);

  const x509_ptr test_root = read_file(test_support::test_cert("root.pem"));
  const x509_ptr other_root = read_file(test_support::test_cert("other-root.pem"));
  ASSERT_TRUE(test_root && other_root);
  EXPECT_TRUE(contains(certs, test_root.get()));
  // The other root must stay out, or the refusal tests in probe_test would pass the handshake.
  EXPECT_FALSE(contains(certs, other_root.get()));
}

}  // namespace
