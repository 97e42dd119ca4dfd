/*
 * Gives each keychain test a fresh HOME under the temp directory, no DRELK_DESKTOP_VARIANT, and an
 * in-memory keychain installed through macos::install_keychain, with forced statuses cleared.
 * SetUp records the CoreFoundation live-object count after installing and resetting; TearDown
 * compares it, then uninstalls the keychain, resets again and removes the directory. The helpers
 * read and write files and read or seed items directly in the store, without going through the
 * code under test. force queues statuses for successive calls of one keychain operation, and env_
 * restores the environment when the test ends.
 */
#pragma once
// A private HOME and an in-memory keychain for one test; every CoreFoundation object the
// test's keychain calls created must be released by its end.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/macos/security/memory_keychain.h"
#include "platform/macos/security/testing.h"
#include "tests/support/env_guard.h"

namespace keychain_test {

namespace fs = std::filesystem;

// Relative to HOME; the slot path tests expect the same directory.
inline const char* const slot_dir = "Library/Application Support/drelk/keychain";

inline std::optional<std::string> file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // nullopt means the file could not be opened, which the tests keep apart from an empty file.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put_file(const fs::path& p, const std::string& text) {
  // Parent directories are created first, and trunc replaces any earlier contents.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class InMemoryKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep directories apart between runs and tests; the remove_all
    // clears anything left from an earlier run.
    home_ = fs::temp_directory_path() /
            ("drelk_keychain." + std::to_string(getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    env_.set("HOME", home_.string());
    env_.unset("DRELK_DESKTOP_VARIANT");
    store_ = std::make_shared<macos::memory_keychain>();
    macos::install_keychain(store_);
    macos::testing::reset();
    // The snapshot is taken after install and reset, so only objects from the test's own calls
    // count.
    live_before_ = macos::cf_live_objects();
  }

  void TearDown() override {
    EXPECT_EQ(macos::cf_live_objects(), live_before_) << "a keychain call left objects unreleased";
    macos::install_keychain(nullptr);
    macos::testing::reset();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing inside TearDown.
    fs::remove_all(home_, ec);
  }

  fs::path slot_file(const std::string& name) const { return home_ / slot_dir / name; }

  // The stored text of an item, when there is one.
  std::optional<std::string> stored(const std::string& service, const std::string& account) const {
    auto items = store_->items();
    // Items are keyed by the (service, account) pair.
    auto it = items.find({service, account});
    if (it == items.end()) return std::nullopt;
    auto b = it->second.secret.view();
    return std::string(b.begin(), b.end());
  }

  void store(const std::string& service, const std::string& account, const std::string& text) {
    macos::secret_bytes b({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // The seeded item is owned by the current user, as the write tests expect of items made by
    // write_secret.
    ASSERT_EQ(store_->add(service, account, b, getuid()), macos::errSecSuccess);
  }

  static void force(macos::testing::sec_operation op, std::vector<std::optional<macos::OSStatus>> s) {
    // Each status in the list answers one successive call of op.
    macos::testing::force_statuses(op, std::move(s));
  }

  fs::path home_;
  test_support::env_guard env_;
  std::shared_ptr<macos::memory_keychain> store_;
  long live_before_ = 0;
};

}  // namespace keychain_test
