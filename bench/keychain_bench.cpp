// Cost of session_token_read through the real Secret Service against a bare
// secret_password_lookup_sync of the same item, alternating, in one run (goal: at most 1.2),
// and the cost of one read over the in-memory keychain against reading the slot file alone.
// Run inside tests/keychain/keyring_session.sh (the `keychain_bench_run` target does).
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/macos/security/memory_keychain.h"
#include "platform/macos/security/secret_service_keychain.h"
#include "src/keychain_macos/keychain.h"
#include "src/keychain_macos/secret_commands.h"

namespace {

using clock_type = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// The bare lookup: the same item through libsecret's simple password call.
bool bare_lookup() {
  static const SecretSchema schema = {
      macos::secret_schema_name,
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&schema, nullptr, &error, "service", "drelk.desktop.session.prod",
                                              "account", "default.app", nullptr);
  if (error) g_error_free(error);
  bool ok = secret != nullptr;
  secret_password_free(secret);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  if (!std::getenv("KEYRING_SESSION_HOME")) {
    std::fprintf(stderr, "run inside tests/keychain/keyring_session.sh\n");
    return 2;
  }
  unsetenv("DRELK_DESKTOP_VARIANT");

  macos::install_keychain(macos::make_secret_service_keychain());
  if (!drelk::session_token_write("benchmark token").ok() || !bare_lookup()) {
    std::fprintf(stderr, "cannot store the benchmark's item\n");
    return 1;
  }
  // Warm both roads (connection, session) before measuring.
  for (int i = 0; i < 10; ++i) {
    (void)drelk::session_token_read();
    (void)bare_lookup();
  }
  std::vector<double> ours, bare;
  for (int i = 0; i < rounds; ++i) {
    auto t = clock_type::now();
    bool a = drelk::session_token_read().has_value();
    ours.push_back(ms_since(t));
    t = clock_type::now();
    bool b = bare_lookup();
    bare.push_back(ms_since(t));
    if (!a || !b) {
      std::fprintf(stderr, "a read found nothing\n");
      return 1;
    }
  }
  (void)drelk::session_token_write(std::nullopt);
  double m_ours = median(ours), m_bare = median(bare);
  std::printf("secret service, %d rounds: session_token_read %.3f ms, bare lookup %.3f ms, ratio %.2f (goal <= 1.2)\n",
              rounds, m_ours, m_bare, m_ours / m_bare);

  // In memory: what the module costs when the keychain costs next to nothing.
  auto memory = std::make_shared<macos::memory_keychain>();
  macos::install_keychain(memory);
  (void)drelk::session_token_write("benchmark token");
  const int reads = 20000;
  auto t = clock_type::now();
  for (int i = 0; i < reads; ++i)
    if (!drelk::session_token_read()) return 1;
  double per_read = ms_since(t) * 1000.0 / reads;
  t = clock_type::now();
  for (int i = 0; i < reads; ++i) (void)drelk::current_slot("drelk.desktop.session.prod", "default");
  double per_slot = ms_since(t) * 1000.0 / reads;
  std::printf("in memory, %d reads: session_token_read %.2f us, slot file alone %.2f us, ratio %.2f\n", reads,
              per_read, per_slot, per_read / per_slot);
  return 0;
}
