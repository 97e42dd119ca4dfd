// The keychain over a real Secret Service: run inside tests/keychain/keyring_session.sh, which
// gives this process a private session bus with a gnome-keyring-daemon of its own (or, with
// --no-secret-service, nothing that answers for the Secret Service) and a private HOME.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/macos/security/secret_service_keychain.h"
#include "platform/macos/security/security.h"
#include "platform/macos/security/testing.h"
#include "src/keychain_macos/cf_owned.h"
#include "src/keychain_macos/keychain.h"
#include "src/keychain_macos/secret_commands.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
using macos::testing::sec_operation;

// Service attribute of the session token's items; the token's account is default.app, or a rotated
// account that the slot file names.
const std::string session = "drelk.desktop.session.prod";
// Service attribute of the PKCE verifier's items, which are stored under account verifier.app.
const std::string oauth = "drelk.desktop.oauth.prod";

// Output and exit status of a shell command.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  // Stderr is merged into the captured text so that a failing command's own message prints with
  // the assertion that checks it.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  // A command that cannot be started reads as empty output with status -1.
  if (!p) return {"", -1};
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // pclose returns a wait status, and a command ended by a signal also maps to -1, so every caller
  // that tests for 0 treats it as a failure.
  int st = pclose(p);
  return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

// Single-quoted for the shell.
std::string quoted(const std::string& s) {
  std::string q = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s' and the shell sees the text unchanged.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What secret-tool finds under the attributes; none when it finds nothing.
std::optional<std::string> lookup(const std::string& service, const std::string& account) {
  // secret-tool exits non-zero when nothing matches; any failure, a missing tool included, reads
  // as none rather than as an error.
  auto [out, st] = run("secret-tool lookup service " + quoted(service) + " account " + quoted(account));
  if (st != 0) return std::nullopt;
  return out;
}

// A secret no file can hold by chance.
std::string random_secret() {
  std::random_device rd;
  std::string s = "tok-";
  // Adds 32 hex digits from std::random_device after a fixed prefix, so a grep hit for the string
  // can only come from this run's writes.
  for (int i = 0; i < 32; ++i) s += "0123456789abcdef"[rd() % 16];
  return s;
}

// The private HOME set by keyring_session.sh; slot files and the daemon's keyrings both live under
// it.
fs::path home() { return fs::path(std::getenv("HOME")); }
// A slot file holds the account name of the item currently used for a slot; the tests name slots
// as the service plus .default or .verifier.
fs::path slot_file(const std::string& name) { return home() / "Library/Application Support/drelk/keychain" / name; }

// Reads the whole file as bytes, or none when it cannot be opened, which the tests take to mean
// the file does not exist.
std::optional<std::string> file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The session bus and HOME come from keyring_session.sh.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the session script the test would touch the user's real keyring and HOME, so it is
    // skipped instead.
    if (!std::getenv("KEYRING_SESSION_HOME"))
      GTEST_SKIP() << "needs a private keyring session: run under tests/keychain/keyring_session.sh";
    // The Secret Service keychain is installed before any call below so that the cleanup deletes
    // go over the private bus.
    macos::install_keychain(macos::make_secret_service_keychain());
    // reset runs in both SetUp and TearDown so each test starts from the testing module's initial
    // state, including after statuses were forced.
    macos::testing::reset();
    unsetenv("DRELK_DESKTOP_VARIANT");
    // Tests in one session share the keyring, so items an earlier test may have left under both
    // services and both default accounts are deleted; a not-found status is expected and ignored.
    for (const auto& s : {session, oauth})
      for (const char* a : {"default.app", "verifier.app"}) (void)drelk::delete_secret(s, a);
    std::error_code ec;
    // Removes every slot file; the error_code overload keeps a missing directory from throwing.
    fs::remove_all(home() / "Library", ec);
    // The baseline is taken after cleanup, so only objects that the test body creates and fails to
    // release make TearDown's check fail.
    live_before_ = macos::cf_live_objects();
  }
  void TearDown() override {
    // A skipped test never reached the baseline, so there is nothing to compare.
    if (IsSkipped()) return;
    EXPECT_EQ(macos::cf_live_objects(), live_before_) << "a keychain call left objects unreleased";
    macos::testing::reset();
  }
  long live_before_ = 0;
};

class WithKeyring : public SecretServiceTest {
 protected:
  void SetUp() override {
    SecretServiceTest::SetUp();
    // IsSkipped is checked first so that a skip the base class already reported keeps its message;
    // a session started with --no-secret-service has no daemon pid.
    if (!IsSkipped() && !std::getenv("KEYRING_SESSION_DAEMON_PID")) GTEST_SKIP() << "no keyring daemon in this session";
  }
};
using NoSecretService = SecretServiceTest;
using LockedKeyring = WithKeyring;

// A dictionary of the class pair, service, account and `extra`.
drelk::cf_owned<macos::CFDictionaryRef> query(const std::string& service, const std::string& account,
                                              std::vector<std::pair<const void*, const void*>> extra = {}) {
  using namespace macos;
  drelk::cf_owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(service.data()),
                                                         static_cast<CFIndex>(service.size()), kCFStringEncodingUTF8, false));
  drelk::cf_owned<CFStringRef> a(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(account.data()),
                                                         static_cast<CFIndex>(account.size()), kCFStringEncodingUTF8, false));
  // keys and values are parallel arrays: entry i of one pairs with entry i of the other, and the
  // extra pairs follow the three fixed ones in order.
  std::vector<const void*> keys = {kSecClass, kSecAttrService, kSecAttrAccount};
  std::vector<const void*> values = {kSecClassGenericPassword, s.get(), a.get()};
  for (auto [k, v] : extra) {
    keys.push_back(k);
    values.push_back(v);
  }
  return drelk::cf_owned<CFDictionaryRef>(CFDictionaryCreate(nullptr, keys.data(), values.data(),
                                                             static_cast<CFIndex>(keys.size()), nullptr, nullptr));
}

}  // namespace

TEST_F(WithKeyring, ItemCallsAnswerTheKeychainsStatuses) {
  using namespace macos;
  // The newline and the bytes 0x01 and 0xff check that the item holds raw bytes, not text.
  const std::string secret = "bytes\n\x01\xff";
  drelk::cf_owned<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(secret.data()),
                                               static_cast<CFIndex>(secret.size())));
  auto add = query("drelk.test.items", "acct", {{kSecValueData, data.get()}});
  EXPECT_EQ(SecItemAdd(add.get(), nullptr), errSecSuccess);
  // Same service and account as the first add, so that item already exists.
  EXPECT_EQ(SecItemAdd(add.get(), nullptr), errSecDuplicateItem) << "an add never replaces";

  auto find = query("drelk.test.items", "acct", {{kSecReturnData, kCFBooleanTrue}});
  drelk::cf_owned<CFTypeRef> found;
  // ASSERT so that the casts below never run on a null or non-data result.
  ASSERT_EQ(SecItemCopyMatching(find.get(), found.out()), errSecSuccess);
  ASSERT_EQ(CFGetTypeID(found.get()), CFDataGetTypeID());
  auto d = static_cast<CFDataRef>(found.get());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), CFDataGetLength(d)), secret)
      << "the bytes come back as they went in";

  auto other = query("drelk.test.items", "other", {{kSecReturnData, kCFBooleanTrue}});
  drelk::cf_owned<CFTypeRef> none;
  // An account that differs only in name finds nothing and leaves the out parameter null.
  EXPECT_EQ(SecItemCopyMatching(other.get(), none.out()), errSecItemNotFound);
  EXPECT_FALSE(none);

  // A delete query carries only the class, service and account, with no return keys.
  auto del = query("drelk.test.items", "acct");
  EXPECT_EQ(SecItemDelete(del.get()), errSecSuccess);
  EXPECT_EQ(SecItemDelete(del.get()), errSecItemNotFound);
  drelk::cf_owned<CFTypeRef> gone;
  // The earlier find query, reused after the delete, now misses.
  EXPECT_EQ(SecItemCopyMatching(find.get(), gone.out()), errSecItemNotFound);
}

TEST_F(WithKeyring, ItemsCarryServiceAccountSchemaAndLabel) {
  ASSERT_TRUE(drelk::session_token_write("searchable").ok());
  // search --all prints every matching item with its attributes, schema and label, which the lines
  // below look for as text.
  auto [out, st] = run("secret-tool search --all service " + session);
  ASSERT_EQ(st, 0) << out;
  EXPECT_NE(out.find("attribute.service = " + session), std::string::npos) << out;
  EXPECT_NE(out.find("attribute.account = default.app"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("schema = ") + macos::secret_schema_name), std::string::npos) << out;
  EXPECT_NE(out.find("label = keychain_secret_service_tests: " + session), std::string::npos) << out;
  // Asks the daemon itself over D-Bus, without the keychain code, which items of the login
  // collection match; matching object paths sit under the collection's path.
  auto [in_login, login_st] = run(
      "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login "
      "org.freedesktop.Secret.Collection.SearchItems dict:string:string:service," + session + ",account,default.app");
  EXPECT_NE(in_login.find("/org/freedesktop/secrets/collection/login/"), std::string::npos)
      << "stored in the login collection: " << in_login;
  EXPECT_EQ(lookup(session, "default.app"), "searchable");
}

TEST_F(WithKeyring, WriteReadRotateTakeAndDelete) {
  // SetUp deleted the slot's items, so there is nothing to read.
  EXPECT_EQ(drelk::session_token_read(), std::nullopt);
  // The token is stored verbatim, spaces and newline included.
  ASSERT_TRUE(drelk::session_token_write(" first \n").ok());
  EXPECT_EQ(drelk::session_token_read(), " first \n");
  ASSERT_TRUE(drelk::session_token_write("second").ok());
  EXPECT_EQ(drelk::session_token_read(), "second");
  // A write whose delete succeeds keeps using the default item, so no slot file appears.
  EXPECT_FALSE(fs::exists(slot_file("drelk.desktop.session.prod.default")));

  // The keychain refuses to delete the item: the token moves to a rotated slot, the real item
  // under the old slot stays, and reads follow the slot file to the new one.
  macos::testing::force_statuses(sec_operation::item_delete, {macos::errSecAuthFailed});
  // With the delete forced to fail, the write goes to a fresh account instead of failing.
  ASSERT_TRUE(drelk::session_token_write("third").ok());
  auto slot = file_text(slot_file("drelk.desktop.session.prod.default"));
  ASSERT_TRUE(slot);
  // Rotated accounts are named app-<pid>-..., so the slot file's text is itself the account to
  // look up.
  EXPECT_TRUE(slot->starts_with("app-" + std::to_string(getpid()) + "-")) << *slot;
  EXPECT_EQ(drelk::session_token_read(), "third");
  EXPECT_EQ(lookup(session, *slot), "third");
  EXPECT_EQ(lookup(session, "default.app"), "second") << "the old item is left alone";

  // Deleting removes the rotated item, the slot file, and the earlier token left behind.
  ASSERT_TRUE(drelk::session_token_write(std::nullopt).ok());
  // The read finds nothing after the delete, even though the rotation had left the default item
  // behind.
  EXPECT_EQ(drelk::session_token_read(), std::nullopt);
  EXPECT_EQ(lookup(session, *slot), std::nullopt);
  EXPECT_EQ(lookup(session, "default.app"), std::nullopt);
  EXPECT_FALSE(fs::exists(slot_file("drelk.desktop.session.prod.default")));

  // Unlike the token, the verifier is trimmed: "  verifier-1\n" is stored as "verifier-1".
  ASSERT_TRUE(drelk::oauth_pkce_write("  verifier-1\n").ok());
  EXPECT_EQ(lookup(oauth, "verifier.app"), "verifier-1");
  // take reads and then deletes, so the second take and the lookup both find nothing.
  EXPECT_EQ(drelk::oauth_pkce_take(), "verifier-1");
  EXPECT_EQ(drelk::oauth_pkce_take(), std::nullopt);
  EXPECT_EQ(lookup(oauth, "verifier.app"), std::nullopt);
}

// Runs in a keyring session of its own: nothing here unlocks the collection again.
TEST_F(LockedKeyring, ALockedCollectionRefusesAddsAndReadsNothing) {
  // An item exists before the lock, so the read below shows that a locked collection hides it.
  ASSERT_TRUE(drelk::session_token_write("before the lock").ok());
  // Locks the login collection through the Secret Service's own Lock method rather than through
  // the keychain code.
  auto [out, st] = run(
      "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
      "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login");
  ASSERT_EQ(st, 0) << out;
  test_support::env_guard env;
  struct row {
    const char* name;
    std::optional<std::string> display;
    std::string error;
  };
  // No prompter answers on this bus: with a display the unlock prompt fails as if dismissed.
  const row rows[] = {
      {"no display: no prompt can be shown", std::nullopt, "keychain add failed (-25308)"},
      {"a display, but the prompt does not come", ":77", "keychain add failed (-128)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // WAYLAND_DISPLAY is cleared in every row so that only DISPLAY decides whether a prompt is
    // tried.
    env.unset("WAYLAND_DISPLAY");
    if (r.display) env.set("DISPLAY", *r.display);
    else env.unset("DISPLAY");
    // The item written before the lock is not returned.
    EXPECT_EQ(drelk::session_token_read(), std::nullopt);
    auto w = drelk::oauth_pkce_write("v");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), r.error);
    // A failed add leaves no slot file for the verifier.
    EXPECT_FALSE(fs::exists(slot_file("drelk.desktop.oauth.prod.verifier")));
  }
}

TEST_F(WithKeyring, SecretBytesAreNowhereOutsideTheKeyring) {
  const std::string token = random_secret(), verifier = random_secret();
  ASSERT_TRUE(drelk::session_token_write(token).ok());
  // Forcing the delete to fail makes the second write rotate, so a slot file is written and gets
  // searched too.
  macos::testing::force_statuses(sec_operation::item_delete, {macos::errSecAuthFailed});
  ASSERT_TRUE(drelk::session_token_write(token).ok());  // a rotation writes a slot file too
  EXPECT_EQ(drelk::session_token_read(), token);
  ASSERT_TRUE(drelk::oauth_pkce_write(verifier).ok());
  EXPECT_EQ(drelk::oauth_pkce_take(), verifier);
  ASSERT_TRUE(drelk::session_token_write(std::nullopt).ok());
  (void)drelk::delete_secret(session, "default.app");

  // The daemon's own storage under HOME may hold the secrets and is the one place excluded from
  // the search.
  const fs::path keyrings = home() / ".local/share/keyrings";
  for (const auto& secret : {token, verifier}) {
    // HOME, the working directory and the temp directory are the places where a fallback or stray
    // file could land.
    for (const fs::path& dir : {home(), fs::current_path(), fs::temp_directory_path()}) {
      // grep -r searches recursively, -l prints only file names, -s hides errors for unreadable
      // files and -F matches the secret as fixed text.
      auto [out, st] = run("grep -rlsF -e " + quoted(secret) + " " + quoted(dir.string()));
      std::string leaks;
      // Splits the output into one path per line; a last line without a newline ends at the end of
      // the text.
      for (std::size_t at = 0; at < out.size();) {
        auto end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string file = out.substr(at, end - at);
        at = end + 1;
        // Empty lines and files under the keyrings directory are not leaks.
        if (!file.empty() && !file.starts_with(keyrings.string() + "/")) leaks += file + "\n";
      }
      EXPECT_EQ(leaks, "") << "secret bytes found under " << dir;
    }
  }
}

TEST_F(NoSecretService, ReadsAreNoneAndWritesFailWithoutFallback) {
  if (std::getenv("KEYRING_SESSION_DAEMON_PID")) GTEST_SKIP() << "this session has a keyring";
  EXPECT_EQ(drelk::session_token_read(), std::nullopt);
  EXPECT_EQ(drelk::oauth_pkce_read(), std::nullopt);
  auto w = drelk::session_token_write("nowhere to go");
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "keychain add failed (-25291)");
  // The verifier fails with the same status as the token.
  EXPECT_EQ(drelk::oauth_pkce_write("v").error(), "keychain add failed (-25291)");
  EXPECT_EQ(drelk::oauth_pkce_take(), std::nullopt);
  // A delete still reports success when no service answers.
  EXPECT_TRUE(drelk::session_token_write(std::nullopt).ok()) << "deleting always succeeds";
  EXPECT_FALSE(fs::exists(home() / "Library")) << "nothing is written to a file";

  using namespace macos;
  auto find = query(session, "default.app", {{kSecReturnData, kCFBooleanTrue}});
  drelk::cf_owned<CFTypeRef> found;
  // At the item level a read reports the service as unavailable while a delete reports not found,
  // which is why the slot functions read none and delete successfully.
  EXPECT_EQ(SecItemCopyMatching(find.get(), found.out()), errSecNotAvailable);
  EXPECT_EQ(SecItemDelete(query(session, "default.app").get()), errSecItemNotFound);
}
