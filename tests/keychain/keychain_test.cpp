// Keychain items and slot files over the in-memory keychain: slot paths and names, the
// current slot, reading, storing under the current slot, rotation to a new slot when the
// keychain refuses, and deleting.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "src/keychain_macos/keychain.h"
#include "tests/keychain/keychain_fixture.h"

using namespace keychain_test;
using macos::testing::sec_operation;

namespace {

const std::string session = "drelk.desktop.session.prod";
// The slot file's name is the service and the key joined by a dot.
const std::string session_file = "drelk.desktop.session.prod.default";

// "app-{this pid}-{digits}"
bool is_rotated_slot(const std::string& slot) {
  // The pattern holds this process's id, so a slot rotated by another process does not match.
  return std::regex_match(slot, std::regex("app-" + std::to_string(getpid()) + "-[0-9]+"));
}

}  // namespace

TEST_F(InMemoryKeychain, SlotPathJoinsHomeAndKeepsOnlyNameCharacters) {
  struct row {
    const char* name;
    std::optional<std::string> home;
    std::string service, key, path;
  };
  const std::string dir = "Library/Application Support/drelk/keychain/";
  // HOME gains no second slash; an unset or empty HOME gives a relative path; HOME bytes are used
  // as they are; in the service, underscore, space, slash and non-ASCII are dropped while dots and
  // hyphens stay, so ".../../etc/é-X" becomes ".....etc-X".
  const row rows[] = {
      {"session token", "/home/u", session, "default", "/home/u/" + dir + session_file},
      {"home ending in a slash", "/home/u/", session, "default", "/home/u/" + dir + session_file},
      {"home unset: relative", std::nullopt, session, "default", dir + session_file},
      {"home empty: relative", "", "drelk.desktop.oauth.prod", "verifier", dir + "drelk.desktop.oauth.prod.verifier"},
      {"home as raw bytes", "/h\xff/x", "s", "k", "/h\xff/x/" + dir + "s.k"},
      {"underscore and space removed", "/h", "drelk.desktop.session.my_dev box", "default",
       "/h/" + dir + "drelk.desktop.session.mydevbox.default"},
      {"separators and non-ASCII removed", "/h", "drelk.desktop.session.../../etc/é-X", "default",
       "/h/" + dir + "drelk.desktop.session.....etc-X.default"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row sets or unsets HOME; env_ restores it when the test ends.
    if (r.home) env_.set("HOME", *r.home);
    else env_.unset("HOME");
    EXPECT_EQ(drelk::slot_path(r.service, r.key), r.path);
  }
}

TEST_F(InMemoryKeychain, CurrentSlotIsTheTrimmedSlotFileOrTheDefault) {
  struct row {
    const char* name;
    std::optional<std::string> content;  // none: no file
    std::string slot;
  };
  // Blanks, Unicode ones included, are trimmed only at the ends; empty, blank-only or non-UTF-8
  // content, like no file, gives default.app.
  const row rows[] = {
      {"no slot file", std::nullopt, "default.app"},
      {"plain", "app-7-123", "app-7-123"},
      {"trailing line end", "app-7-123\n", "app-7-123"},
      {"surrounding blanks", " \t app-7-123 \r\n", "app-7-123"},
      {"Unicode blanks", "\u3000\u00a0app-7-123\u2028", "app-7-123"},
      {"inner blanks kept", "a b", "a b"},
      {"empty", "", "default.app"},
      {"blanks only", " \n\t\u2003", "default.app"},
      {"not UTF-8", "app-\xff-1", "default.app"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Removing Library before each row means a row without content has no slot file.
    fs::remove_all(home_ / "Library");
    if (r.content) put_file(slot_file(session_file), *r.content);
    EXPECT_EQ(drelk::current_slot(session, "default"), r.slot);
  }
  // A directory where the file should be is unreadable as a slot.
  fs::remove_all(home_ / "Library");
  // A directory sits at the slot file's path, so nothing can be read from it.
  fs::create_directories(slot_file(session_file));
  EXPECT_EQ(drelk::current_slot(session, "default"), "default.app");
}

TEST_F(InMemoryKeychain, ReadGivesStoredTextExactlyOrNone) {
  struct row {
    const char* name;
    std::optional<std::string> data;
    std::optional<std::string> read;
  };
  // Text comes back byte for byte with no trimming, but empty, blank-only or non-UTF-8 data reads
  // as none.
  const row rows[] = {
      {"nothing stored", std::nullopt, std::nullopt},
      {"text", "tok", "tok"},
      {"surrounding blanks kept", "  tok  ", "  tok  "},
      {"line end kept", "tok\n", "tok\n"},
      {"empty", "", std::nullopt},
      {"blanks only", " \t\n\u3000", std::nullopt},
      {"not UTF-8", "tok\xc3", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears the item before each row, so a row with no data reads an empty slot.
    store_->remove(session, "default.app");
    if (r.data) store(session, "default.app", *r.data);
    EXPECT_EQ(drelk::read_secret(session, "default"), r.read);
  }
}

TEST_F(InMemoryKeychain, ReadFollowsTheSlotFileAndRefusalsReadAsNone) {
  store(session, "default.app", "old");
  store(session, "app-1-2", "new");
  // The slot file's line end is trimmed, so the item under app-1-2 is read.
  put_file(slot_file(session_file), "app-1-2\n");
  EXPECT_EQ(drelk::read_secret(session, "default"), "new");
  put_file(slot_file(session_file), "app-9-9");
  EXPECT_EQ(drelk::read_secret(session, "default"), std::nullopt) << "the slot file's slot has no item";

  fs::remove(slot_file(session_file));
  // Each forced status answers one copy_matching call and reads as none; with no slot file, the
  // read after the loop uses default.app and gets "old", so the refusals removed nothing.
  for (macos::OSStatus st : {macos::errSecInteractionNotAllowed, macos::errSecUserCanceled, macos::errSecNotAvailable,
                             macos::errSecInternalComponent}) {
    force(sec_operation::item_copy_matching, {st});
    EXPECT_EQ(drelk::read_secret(session, "default"), std::nullopt) << st;
  }
  EXPECT_EQ(drelk::read_secret(session, "default"), "old");
}

TEST_F(InMemoryKeychain, StoringUnderTheCurrentSlotLeavesTheSlotFileAlone) {
  EXPECT_TRUE(drelk::write_secret(session, "default", "one").ok());
  EXPECT_EQ(stored(session, "default.app"), "one");
  EXPECT_FALSE(fs::exists(home_ / "Library")) << "no slot file (nor its directory) for the default slot";
  EXPECT_TRUE(drelk::write_secret(session, "default", "two").ok());
  EXPECT_EQ(stored(session, "default.app"), "two");
  // The second write replaced the first, so one item remains.
  EXPECT_EQ(store_->items().size(), 1u);
  EXPECT_EQ(store_->items().begin()->second.owner, getuid()) << "new items are owned by the current user";

  // A slot file that names a slot is followed, and not rewritten.
  put_file(slot_file(session_file), " app-5-5\n");
  // The slot file's blanks are trimmed for the write, but the file keeps its bytes exactly.
  EXPECT_TRUE(drelk::write_secret(session, "default", "three").ok());
  EXPECT_EQ(stored(session, "app-5-5"), "three");
  EXPECT_EQ(file_text(slot_file(session_file)), " app-5-5\n");
}

TEST_F(InMemoryKeychain, RefusedDeleteRotatesAndLeavesTheOldItem) {
  // Every refusal of the delete under the current slot, access denial or other.
  for (macos::OSStatus refusal : {macos::errSecAuthFailed, macos::errSecInteractionNotAllowed,
                                  macos::errSecUserCanceled, macos::errSecInternalComponent, -1}) {
    SCOPED_TRACE(refusal);
    store_->remove(session, "default.app");
    fs::remove_all(home_ / "Library");
    // Empties the store so each refusal starts from the single "old" item.
    for (auto& [k, v] : store_->items()) store_->remove(k.first, k.second);
    store(session, "default.app", "old");

    // One forced refusal of the delete under the current slot makes write_secret write under a
    // fresh app-{pid}-{digits} slot and record it in the slot file.
    force(sec_operation::item_delete, {refusal});
    ASSERT_TRUE(drelk::write_secret(session, "default", "new").ok());
    auto slot = file_text(slot_file(session_file));
    ASSERT_TRUE(slot);
    EXPECT_TRUE(is_rotated_slot(*slot)) << *slot << " (no line end either)";
    EXPECT_EQ(stored(session, *slot), "new");
    EXPECT_EQ(stored(session, "default.app"), "old") << "the old item is untouched";
    EXPECT_EQ(drelk::read_secret(session, "default"), "new");
    EXPECT_EQ(drelk::current_slot(session, "default"), *slot);
  }
}

TEST_F(InMemoryKeychain, RefusedAddRotatesAfterTheOldItemWasDeleted) {
  store(session, "default.app", "old");
  // Here the delete succeeds and only the add is refused, so the old item is already gone when the
  // write rotates.
  force(sec_operation::item_add, {macos::errSecInteractionNotAllowed});
  ASSERT_TRUE(drelk::write_secret(session, "default", "new").ok());
  auto slot = file_text(slot_file(session_file));
  ASSERT_TRUE(slot);
  EXPECT_EQ(stored(session, *slot), "new");
  EXPECT_EQ(stored(session, "default.app"), std::nullopt) << "the failed replace had deleted it";
  EXPECT_EQ(drelk::read_secret(session, "default"), "new");
}

TEST_F(InMemoryKeychain, BothAttemptsFailingAnswersTheSecondErrorAndKeepsTheSlotFile) {
  using op = sec_operation;
  struct row {
    const char* name;
    std::vector<std::pair<op, std::vector<std::optional<macos::OSStatus>>>> forced;
    std::string error;
  };
  // Two statuses per operation answer the first attempt and the rotated one, and the error
  // reported is the second attempt's; by these rows, denials read "access denied", other delete
  // failures "delete failed" and add refusals "add failed".
  const row rows[] = {
      {"delete denied twice", {{op::item_delete, {-25293, -25293}}}, "keychain access denied (-25293)"},
      {"denied, then another delete failure", {{op::item_delete, {-25308, -2070}}}, "keychain delete failed (-2070)"},
      {"delete failing otherwise, then denied", {{op::item_delete, {-36, -128}}}, "keychain access denied (-128)"},
      {"add refused twice", {{op::item_add, {-25308, -25308}}}, "keychain add failed (-25308)"},
      {"delete denied, then the add refused", {{op::item_delete, {-25293}}, {op::item_add, {-25299}}},
       "keychain add failed (-25299)"},
      {"no keychain service", {{op::item_add, {-25291, -25291}}}, "keychain add failed (-25291)"},
      {"no access object", {{op::access_create, {-1, -1}}}, "keychain access object failed"},
  };
  // Each row runs with no slot file and with one, and the file must stay as it was, an absent one
  // staying absent.
  for (std::optional<std::string> before : {std::optional<std::string>(), std::optional<std::string>("app-3-3")}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (before ? " (with a slot file)" : " (no slot file)"));
      // Clears statuses still queued from the previous row.
      macos::testing::reset();
      fs::remove_all(home_ / "Library");
      if (before) put_file(slot_file(session_file), *before);
      for (const auto& [o, s] : r.forced) force(o, s);
      auto st = drelk::write_secret(session, "default", "secret");
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error(), r.error);
      EXPECT_EQ(file_text(slot_file(session_file)), before) << "the slot file is unchanged";
    }
  }
}

TEST_F(InMemoryKeychain, RotationCreatesTheDirectoryWithDefaultPermissions) {
  // With umask 027 a 0777 directory becomes 0750 and a 0666 file 0640, so the expected modes show
  // the code leaves permissions to the umask; it is restored before any assert can return early.
  mode_t old = umask(027);
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  auto st = drelk::write_secret(session, "default", "x");
  umask(old);
  ASSERT_TRUE(st.ok());
  struct stat s{};
  ASSERT_EQ(stat((home_ / slot_dir).c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0750u);
  ASSERT_EQ(stat(slot_file(session_file).c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
}

TEST_F(InMemoryKeychain, WithoutHomeSlotFilesLiveUnderTheWorkingDirectory) {
  // With HOME unset the slot path is relative, so the test moves into home_ to keep the file
  // inside its temp directory, and moves back before any assert can return early.
  env_.unset("HOME");
  auto cwd = fs::current_path();
  fs::current_path(home_);
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  auto st = drelk::write_secret(session, "default", "x");
  auto read = drelk::read_secret(session, "default");
  fs::current_path(cwd);
  ASSERT_TRUE(st.ok());
  auto slot = file_text(home_ / slot_dir / session_file);
  ASSERT_TRUE(slot) << "no slot file relative to the working directory";
  EXPECT_TRUE(is_rotated_slot(*slot));
  EXPECT_EQ(read, "x");
}

TEST_F(InMemoryKeychain, NamesThatDifferInRemovedCharactersShareASlotFile) {
  // a and b differ only by the underscore that slot paths drop, so both map to
  // drelk.desktop.session.mydev.default.
  const std::string a = "drelk.desktop.session.my_dev", b = "drelk.desktop.session.mydev";
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  ASSERT_TRUE(drelk::write_secret(a, "default", "for a").ok());
  auto slot = drelk::current_slot(a, "default");
  EXPECT_TRUE(is_rotated_slot(slot));
  EXPECT_EQ(drelk::current_slot(b, "default"), slot) << "one slot file for both";
  EXPECT_EQ(stored(a, slot), "for a") << "the keychain service keeps the underscore";
  EXPECT_EQ(drelk::read_secret(b, "default"), std::nullopt) << "b's service has no item";
}

TEST_F(InMemoryKeychain, DeletingRemovesTheItemAndTheSlotFileAndAlwaysSucceeds) {
  // Nothing stored: success, and nothing created.
  EXPECT_TRUE(drelk::write_secret(session, "default", std::nullopt).ok());
  // Both nullopt and empty text delete, and with nothing stored neither creates the slot
  // directory.
  EXPECT_TRUE(drelk::write_secret(session, "default", "").ok());
  EXPECT_FALSE(fs::exists(home_ / "Library"));

  // A rotated secret: both go, and the default slot is used again.
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  ASSERT_TRUE(drelk::write_secret(session, "default", "x").ok());
  auto slot = drelk::current_slot(session, "default");
  ASSERT_TRUE(is_rotated_slot(slot));
  EXPECT_TRUE(drelk::write_secret(session, "default", std::nullopt).ok());
  EXPECT_EQ(stored(session, slot), std::nullopt);
  EXPECT_FALSE(fs::exists(slot_file(session_file)));
  EXPECT_EQ(drelk::current_slot(session, "default"), "default.app");
  EXPECT_EQ(drelk::read_secret(session, "default"), std::nullopt);

  // A refused delete is still success, and the slot file still goes.
  store(session, "default.app", "kept");
  put_file(slot_file(session_file), "default.app");
  // The refused delete still answers ok, and the slot file is removed anyway.
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  EXPECT_TRUE(drelk::write_secret(session, "default", "").ok());
  EXPECT_FALSE(fs::exists(slot_file(session_file)));
  EXPECT_EQ(stored(session, "default.app"), "kept");

  // Something that is not a file at the slot path stays.
  fs::create_directories(slot_file(session_file));
  EXPECT_TRUE(drelk::write_secret(session, "default", std::nullopt).ok());
  EXPECT_TRUE(fs::is_directory(slot_file(session_file)));
}

TEST_F(InMemoryKeychain, DeletingAfterARotationDoesNotBringBackTheEarlierSecret) {
  // The default.app item predates the rotation; the delete must remove it as well as the rotated
  // item, or the read afterwards would fall back to default.app and return it.
  store(session, "default.app", "signed-out token");
  force(sec_operation::item_delete, {macos::errSecAuthFailed});
  ASSERT_TRUE(drelk::write_secret(session, "default", "current token").ok());
  ASSERT_EQ(stored(session, "default.app"), "signed-out token");

  EXPECT_TRUE(drelk::write_secret(session, "default", std::nullopt).ok());
  EXPECT_EQ(drelk::read_secret(session, "default"), std::nullopt);
  EXPECT_TRUE(store_->items().empty());
}

TEST_F(InMemoryKeychain, DeleteAnswersTheKeychainStatus) {
  // delete_secret takes the account directly and passes the keychain status through: not found
  // when absent, success, or the forced status.
  EXPECT_EQ(drelk::delete_secret(session, "default.app"), macos::errSecItemNotFound);
  store(session, "default.app", "x");
  EXPECT_EQ(drelk::delete_secret(session, "default.app"), macos::errSecSuccess);
  force(sec_operation::item_delete, {macos::errSecUserCanceled});
  EXPECT_EQ(drelk::delete_secret(session, "default.app"), macos::errSecUserCanceled);
}
