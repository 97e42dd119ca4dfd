// The five secret commands as a page calls them, over the in-memory keychain.
#include <gtest/gtest.h>

#include "src/shell/variant.h"
#include "tests/keychain/keychain_fixture.h"
#include "tests/system/harness.h"

using namespace system_test;
using keychain_test::file_text;
using keychain_test::put_file;
using macos::testing::sec_operation;
using webshell::json;

namespace {

// Runs each test over the in-memory keychain fixture, which provides stored(), force(),
// slot_file() and store_.
class SecretCommands : public keychain_test::InMemoryKeychain {
 protected:
  // Runs the program and hands the script the loop's harness.
  void with_app(const std::function<void(harness&)>& script) { run_app(script); }
};

// The production page URL. Tests pass it as the calling page where the call must come from the
// prod origin.
std::string prod_page() { return drelk::web_origin_for("prod") + "/"; }

}  // namespace

TEST_F(SecretCommands, SessionTokenIsStoredAsGivenAndReadBack) {
  with_app([&](harness& h) {
    // Reading before any write gives null.
    EXPECT_EQ(h.invoke("main", "session_token_read").value, json(nullptr));
    struct row {
      const char* name;
      json token;
      json read;
    };
    const row rows[] = {
        {"plain", "tok-1", "tok-1"},
        {"surrounding blanks kept", "  tok 2 \n", "  tok 2 \n"},
        {"blanks only: stored, read as none", " \t ", nullptr},
        {"empty: deleted", "", nullptr},
        {"null: deleted", nullptr, nullptr},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      // Each row first writes "before", so a deleting write is visible as a read of null.
      ASSERT_TRUE(h.invoke("main", "session_token_write", {{"token", "before"}}).ok);
      auto w = h.invoke("main", "session_token_write", {{"token", r.token}}, prod_page());
      EXPECT_TRUE(w.ok) << w.value;
      // A successful write returns null.
      EXPECT_EQ(w.value, json(nullptr));
      // A token of only blanks is stored as given yet reads back as null.
      EXPECT_EQ(h.invoke("main", "session_token_read", json::object(), prod_page()).value, r.read);
    }
    // The last row deletes the token, so no item remains under the prod session service.
    EXPECT_EQ(stored("drelk.desktop.session.prod", "default.app"), std::nullopt);
  });
}

TEST_F(SecretCommands, SessionTokenWriteWithoutATokenDeletes) {
  with_app([&](harness& h) {
    // An empty object, an array, a bare string and an object with another key all lack a "token"
    // key. Each is accepted as a deletion.
    for (json payload : {json::object(), json::array({"tok"}), json("tok"), json({{"other", "x"}})}) {
      SCOPED_TRACE(payload.dump());
      ASSERT_TRUE(h.invoke("main", "session_token_write", {{"token", "x"}}).ok);
      auto w = h.invoke("main", "session_token_write", payload);
      EXPECT_TRUE(w.ok) << w.value;
      EXPECT_EQ(h.invoke("main", "session_token_read").value, json(nullptr));
    }
    // Even with nothing stored.
    EXPECT_TRUE(h.invoke("main", "session_token_write", json::object()).ok);
  });
}

TEST_F(SecretCommands, MalformedArgumentsAreRefusedBeforeTheKeychain) {
  with_app([&](harness& h) {
    // Resets the keychain call counters, so the final counts cover only the calls made in this
    // test.
    macos::testing::reset();
    struct row {
      const char* command;
      json payload;
      std::string error;
    };
    const row rows[] = {
        {"session_token_write", {{"token", 5}},
         "invalid args `token` for command `session_token_write`: invalid type: integer `5`, expected a string or null"},
        {"oauth_pkce_write", json::object(),
         "invalid args `verifier` for command `oauth_pkce_write`: command oauth_pkce_write missing required key verifier"},
        {"oauth_pkce_write", {{"verifier", nullptr}},
         "invalid args `verifier` for command `oauth_pkce_write`: invalid type: null, expected a string"},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.payload.dump());
      // The error text names the argument, the command and the type mismatch.
      EXPECT_EQ(h.invoke("main", r.command, r.payload).error(), r.error);
    }
    EXPECT_EQ(h.invoke_bytes("main", "session_token_write", {'t'}).error(),
              "invalid args `token` for command `session_token_write`: command session_token_write expected a "
              "value for key token but the IPC call used a bytes payload");
    // The reads take no arguments: any payload will do.
    EXPECT_TRUE(h.invoke_bytes("main", "session_token_read", {'t'}).ok);
    // The read-type commands ignore their payload, whether it is bytes or an array.
    EXPECT_TRUE(h.invoke("main", "oauth_pkce_take", json::array()).ok);
    // No malformed call reached the keychain's add or delete.
    EXPECT_EQ(macos::testing::calls(sec_operation::item_add), 0u);
    EXPECT_EQ(macos::testing::calls(sec_operation::item_delete), 0u);
  });
}

TEST_F(SecretCommands, VerifierIsTrimmedAndBlankOnesAreRefused) {
  with_app([&](harness& h) {
    // Leading and trailing whitespace is stripped before storing, including the ideographic space
    // U+3000; only "v-123" is kept.
    EXPECT_TRUE(h.invoke("main", "oauth_pkce_write", {{"verifier", " \n v-123\t\u3000"}}).ok);
    EXPECT_EQ(stored("drelk.desktop.oauth.prod", "verifier.app"), "v-123");
    EXPECT_EQ(h.invoke("main", "oauth_pkce_read").value, json("v-123"));

    macos::testing::reset();
    for (const char* blank : {"", "   ", "\n\t\u2028"}) {
      // Whitespace-only verifiers, including U+2028, are refused with this text, and the keychain
      // is not touched.
      EXPECT_EQ(h.invoke("main", "oauth_pkce_write", {{"verifier", blank}}).error(), "PKCE verifier is empty.");
    }
    EXPECT_EQ(macos::testing::calls(sec_operation::item_delete), 0u) << "the keychain is not touched";
    EXPECT_EQ(macos::testing::calls(sec_operation::item_add), 0u);
    EXPECT_EQ(h.invoke("main", "oauth_pkce_read").value, json("v-123")) << "the earlier verifier stays";
  });
}

TEST_F(SecretCommands, TakeReadsThenDeletes) {
  with_app([&](harness& h) {
    ASSERT_TRUE(h.invoke("main", "oauth_pkce_write", {{"verifier", "v-1"}}).ok);
    // Take returns the verifier and removes it, so a second take and a read both give null.
    EXPECT_EQ(h.invoke("main", "oauth_pkce_take", json::object(), prod_page()).value, json("v-1"));
    EXPECT_EQ(h.invoke("main", "oauth_pkce_take").value, json(nullptr));
    EXPECT_EQ(h.invoke("main", "oauth_pkce_read").value, json(nullptr));

    // A rotated verifier: taking it removes its slot file too.
    force(sec_operation::item_delete, {macos::errSecAuthFailed});
    // With item delete forced to return errSecAuthFailed, the write still succeeds and leaves a
    // slot file under the verifier's name; take then removes that file.
    ASSERT_TRUE(h.invoke("main", "oauth_pkce_write", {{"verifier", "v-2"}}).ok);
    ASSERT_TRUE(file_text(slot_file("drelk.desktop.oauth.prod.verifier")));
    EXPECT_EQ(h.invoke("main", "oauth_pkce_take").value, json("v-2"));
    EXPECT_FALSE(file_text(slot_file("drelk.desktop.oauth.prod.verifier")));

    // Nothing to take: nothing deleted, the slot file stays.
    put_file(slot_file("drelk.desktop.oauth.prod.verifier"), "app-4-4");
    macos::testing::reset();
    EXPECT_EQ(h.invoke("main", "oauth_pkce_take").value, json(nullptr));
    EXPECT_EQ(macos::testing::calls(sec_operation::item_delete), 0u);
    EXPECT_EQ(file_text(slot_file("drelk.desktop.oauth.prod.verifier")), "app-4-4");
  });
}

TEST_F(SecretCommands, WriteFailuresReachThePageAsTheKeychainText) {
  with_app([&](harness& h) {
    force(sec_operation::item_delete, {macos::errSecAuthFailed, macos::errSecInteractionNotAllowed});
    // The page receives the keychain's text with the status number in parentheses.
    EXPECT_EQ(h.invoke("main", "session_token_write", {{"token", "t"}}).error(), "keychain access denied (-25308)");
    force(sec_operation::item_add, {macos::errSecNotAvailable, macos::errSecNotAvailable});
    EXPECT_EQ(h.invoke("main", "oauth_pkce_write", {{"verifier", "v"}}).error(), "keychain add failed (-25291)");
    // A failed access-object creation yields a message with no number.
    force(sec_operation::access_create, {-1, -1});
    EXPECT_EQ(h.invoke("main", "session_token_write", {{"token", "t"}}).error(), "keychain access object failed");
    // The reads have no failure of their own.
    force(sec_operation::item_copy_matching, {macos::errSecInteractionNotAllowed, macos::errSecUserCanceled});
    EXPECT_EQ(h.invoke("main", "session_token_read").value, json(nullptr));
    EXPECT_EQ(h.invoke("main", "oauth_pkce_take").value, json(nullptr));
  });
}

// The variant picks the service name: "stage" has its own items. Unset and non-UTF-8 variants both
// fall back to prod, while an empty or differently cased variant is used as it stands. The empty
// variant leaves the service as "drelk.desktop.session.".
TEST_F(SecretCommands, EachVariantHasItsOwnItems) {
  with_app([&](harness& h) {
    drelk::set_variant_for_testing("stage");
    ASSERT_TRUE(h.invoke("main", "session_token_write", {{"token", "for stage"}}).ok);
    ASSERT_TRUE(h.invoke("main", "oauth_pkce_write", {{"verifier", "v stage"}}).ok);
    EXPECT_EQ(stored("drelk.desktop.session.stage", "default.app"), "for stage");
    EXPECT_EQ(stored("drelk.desktop.oauth.stage", "verifier.app"), "v stage");
    EXPECT_EQ(h.invoke("main", "session_token_read").value, json("for stage"));

    drelk::set_variant_for_testing(std::nullopt);
    EXPECT_EQ(h.invoke("main", "session_token_read").value, json(nullptr));
    drelk::set_variant_for_testing("\xff");  // not UTF-8: prod
    EXPECT_EQ(h.invoke("main", "oauth_pkce_read").value, json(nullptr));
    drelk::set_variant_for_testing("");
    ASSERT_TRUE(h.invoke("main", "session_token_write", {{"token", "empty variant"}}).ok);
    EXPECT_EQ(stored("drelk.desktop.session.", "default.app"), "empty variant");
    drelk::set_variant_for_testing("Stage");
    EXPECT_EQ(h.invoke("main", "session_token_read").value, json(nullptr)) << "used unmapped, case and all";
  });
}

// Pages from the stage and dev origins are refused by the ACL for all five commands, before any
// item is written.
TEST_F(SecretCommands, OtherDeploymentsPagesAreRefused) {
  with_app([&](harness& h) {
    for (std::string page : {drelk::web_origin_for("stage") + "/", drelk::web_origin_for("dev") + "/"}) {
      for (const char* cmd : {"session_token_read", "session_token_write", "oauth_pkce_read", "oauth_pkce_write",
                              "oauth_pkce_take"}) {
        EXPECT_EQ(h.invoke("main", cmd, {{"token", "t"}, {"verifier", "v"}}, page).error(),
                  std::string("Command ") + cmd + " not allowed by ACL") << page;
      }
    }
    EXPECT_TRUE(store_->items().empty());
  });
}
