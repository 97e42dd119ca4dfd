// The updater against a loopback HTTPS server: archives signed by the minisign tool with the
// build's test key (and with others) are checked, and only a verified one is installed.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "platform/facilities/updater/manifest.h"
#include "platform/facilities/updater/minisign.h"
#include "platform/facilities/updater/updater.h"
#include "tests/facilities/facility_app.h"
#include "tests/support/env_guard.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

using namespace facility_test;

namespace {

// Both are key file paths from the build: the secret one is passed to minisign -s, and the public
// one is read, base64-encoded for the settings and passed to minisign -p.
const std::string SECRET_KEY = DRELK_TEST_UPDATE_SECRET_KEY;
const std::string PUBLIC_KEY = DRELK_TEST_UPDATE_PUBLIC_KEY;

// ENCODED_LEN counts the terminating NUL, which the resize drops; for 3 input bytes it gives 5,
// and the result is the 4 base64 characters.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Signs the file with minisign; gives the signature file's text.
std::string sign(const std::string& file, const std::string& secret_key, bool legacy = false,
                 const std::string& trusted = "timestamp:1 file:drelk") {
  // The signature goes to the file's default .minisig path, which minisign -V later finds without
  // -x; -W is for a key without a password, -l makes a legacy signature, and -t sets the trusted
  // comment that the Minisign test checks.
  std::string sig = file + ".minisig";
  EXPECT_EQ(sh("minisign -S -W -q " + std::string(legacy ? "-l " : "") + "-s '" + secret_key +
               "' -m '" + file + "' -x '" + sig + "' -t '" + trusted + "' >/dev/null 2>&1"),
            0);
  return read_file(sig);
}

// plugin:event|listen is allowed so the script can subscribe to progress events.
const std::vector<std::string> UPDATER_COMMANDS = {
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
    "plugin:updater|download_and_install", "plugin:event|listen"};

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy variables are removed so requests to the loopback server go direct.
    for (const auto& name : test_support::proxy_variables()) env.unset(name);
    server = std::make_unique<test_support::tls_server>(test_support::test_cert("server.pem"),
                                                        test_support::test_cert("server.key"));
    ASSERT_EQ(server->error(), "");
    // The archive: a copy of an executable; the installed one: a copy of another.
    archive = read_file("/bin/true");
    ASSERT_FALSE(archive.empty());
    write_file(dir / "archive", archive);
    installed_before = read_file("/bin/false");
    write_file(dir / "installed", installed_before);
    // Mode 0751 is what the installed file must still have after an install.
    chmod((dir / "installed").c_str(), 0751);
    updater::set_install_target_for_testing(dir / "installed");
    updater::limits l;
    // A 1 second stall limit keeps the stalled-server row short; 64 << 10 is 65536 bytes, the
    // limit named in the oversized-manifest error.
    l.archive_stall = std::chrono::seconds(1);
    l.manifest_time = std::chrono::seconds(5);
    l.manifest_bytes = 64 << 10;
    updater::set_limits_for_testing(l);
  }
  // Limits and target are process-wide, so they are reset for later tests.
  void TearDown() override {
    updater::set_install_target_for_testing("");
    updater::set_limits_for_testing({});
  }

  // The archive entry is keyed by this build's platform key; its signature is the whole .minisig
  // text in base64, as the updater expects.
  std::string manifest(const std::string& version, const std::string& signature_text) const {
    json m = {{"version", version},
              {"notes", "Faster start."},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms",
               {{std::string(updater::platform_key()),
                 {{"url", server->base_url() + "/archive"}, {"signature", base64(signature_text)}}}}}};
    return m.dump();
  }
  void serve(const std::string& manifest_text, const std::string& archive_body) {
    server->script("/latest.json", test_support::reply(200, manifest_text));
    server->script("/archive", test_support::reply(200, archive_body));
  }
  json settings(const std::string& pubkey_b64) const {
    return {{"endpoints", {server->base_url() + "/latest.json"}}, {"pubkey", pubkey_b64}};
  }
  std::string test_pubkey() const { return base64(read_file(PUBLIC_KEY)); }

  // Runs the updater on the headless shell with the settings and the script.
  std::string run(json s, std::function<void(harness&)> script) {
    // Settings go under "updater" in facility_settings, where the facility reads them at build
    // time; run returns the build or run error text, or "".
    auto ctx = test_context(UPDATER_COMMANDS);
    ctx.facility_settings["updater"] = std::move(s);
    return run_facilities({updater::make_facility()}, std::move(ctx), std::move(script));
  }
  bool target_untouched() const { return read_file(dir / "installed") == installed_before; }

  test_support::env_guard env;
  std::unique_ptr<test_support::tls_server> server;
  temp_dir dir;
  std::string archive, installed_before;
};

// The running version is 1.0.0: a leading v is accepted, a prerelease of 1.0.0 counts as older and
// build metadata as equal, and in those cases check answers null.
TEST_F(Updater, CheckAnswersANewerVersionWithItsDetailsAndNothingForOlderOrEqual) {
  struct { const char* version; bool update; } cases[] = {
      {"1.0.1", true}, {"2.0.0", true}, {"v1.1.0", true}, {"1.0.0", false},
      {"0.9.9", false}, {"1.0.0-rc.1", false}, {"1.0.0+build.7", false}};
  std::string sig = sign(dir / "archive", SECRET_KEY);
  for (auto& c : cases) {
    serve(manifest(c.version, sig), archive);
    std::string error = run(settings(test_pubkey()), [&](harness& h) {
      auto a = h.invoke_wait("main", "plugin:updater|check", json::object());
      ASSERT_TRUE(a.answered) << c.version;
      ASSERT_TRUE(a.ok) << c.version << ": " << a.error();
      if (!c.update) {
        EXPECT_TRUE(a.value.is_null()) << c.version;
        return;
      }
      EXPECT_EQ(a.value["currentVersion"], "1.0.0");
      EXPECT_EQ(a.value["notes"], "Faster start.");
      EXPECT_EQ(a.value["date"], "2026-12-01T10:00:00Z");
      std::string v = c.version;
      // The answered version has the leading v removed.
      EXPECT_EQ(a.value["version"], v[0] == 'v' ? v.substr(1) : v);
    });
    EXPECT_EQ(error, "");
  }
  EXPECT_TRUE(target_untouched());
}

TEST_F(Updater, VerifiedArchiveIsInstalledWithProgressAndTheOldPermissionBits) {
  // Each round restores the old target and mode, since the round before replaced it; both
  // signature kinds must install.
  for (bool legacy : {false, true}) {
    write_file(dir / "installed", installed_before);
    chmod((dir / "installed").c_str(), 0751);
    serve(manifest("1.2.0", sign(dir / "archive", SECRET_KEY, legacy)), archive);
    std::string error = run(settings(test_pubkey()), [&](harness& h) {
      ASSERT_TRUE(h.listen("main", updater::progress_event).ok);
      auto a = h.invoke_wait("main", "plugin:updater|download_and_install", json::object());
      ASSERT_TRUE(a.ok) << (legacy ? "legacy: " : "prehashed: ") << a.error();
      // Waits up to 5 seconds for the last event received to be Finished.
      h.pump_until([&] { return !h.window("main")->events.empty() &&
                                h.window("main")->events.back().payload["event"] == "Finished"; },
                   std::chrono::seconds(5));
      auto& events = h.window("main")->events;
      // At least Started, one progress event and Finished; the event just before Finished carries
      // the total downloaded, equal to the archive size.
      ASSERT_GE(events.size(), 3u);
      EXPECT_EQ(events.front().payload["event"], "Started");
      EXPECT_EQ(events.front().payload["contentLength"], archive.size());
      EXPECT_EQ(events[events.size() - 2].payload["downloaded"], archive.size());
      EXPECT_EQ(events.back().payload["event"], "Finished");
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(read_file(dir / "installed"), archive);
    struct stat st {};
    ASSERT_EQ(stat((dir / "installed").c_str(), &st), 0);
    // Masking with 07777 compares the permission bits together with the setuid, setgid and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
  }
  // Nothing is left beside the installed file.
  int entries = 0;
  // Counts entries whose names begin with ".installed"; the target itself, named "installed",
  // never matches.
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string().starts_with(".installed") ? 1 : 0;
  EXPECT_EQ(entries, 0);
}

// install before any download is refused, download alone leaves the target as it was, and a later
// install uses that download.
TEST_F(Updater, DownloadThenInstallAreTwoStepsAndInstallNeedsAVerifiedDownload) {
  serve(manifest("1.2.0", sign(dir / "archive", SECRET_KEY)), archive);
  EXPECT_EQ(run(settings(test_pubkey()), [&](harness& h) {
    auto early = h.invoke_wait("main", "plugin:updater|install", json::object());
    EXPECT_EQ(early.error(), "no verified update has been downloaded");
    ASSERT_TRUE(h.invoke_wait("main", "plugin:updater|download", json::object()).ok);
    EXPECT_TRUE(target_untouched());
    auto installed = h.invoke_wait("main", "plugin:updater|install", json::object());
    EXPECT_TRUE(installed.ok) << installed.error();
  }), "");
  EXPECT_EQ(read_file(dir / "installed"), archive);
}

// Each row: what the server gives, and the error the page gets; nothing is installed.
TEST_F(Updater, EveryBadUpdateIsAClearErrorAndTheTargetStaysUntouched) {
  temp_dir other;
  // A second key pair without a password, for a signature from a key the settings do not name.
  ASSERT_EQ(sh("minisign -G -W -p '" + (other / "k.pub") + "' -s '" + (other / "k.key") +
               "' >/dev/null 2>&1"),
            0);
  const std::string good_sig = sign(dir / "archive", SECRET_KEY);
  std::string flipped = archive;
  // Flips the lowest bit of the middle byte, so the archive no longer matches the good signature.
  flipped[flipped.size() / 2] ^= 0x01;
  write_file(dir / "other-signed", archive);
  // Same contents as the archive, but signed by the other key.
  const std::string other_sig = sign(dir / "other-signed", other / "k.key");
  // The trusted comment changed after signing: the file's signature still holds.
  std::string tampered = good_sig;
  // "timestamp:1" is 11 characters, so the replace keeps the rest of the signature text as signed.
  auto at = tampered.find("timestamp:1");
  ASSERT_NE(at, std::string::npos);
  tampered.replace(at, 11, "timestamp:2");
  // 100 << 10 is 102400 bytes, past the 65536-byte manifest limit set in SetUp.
  std::string big(100 << 10, ' ');

  struct row {
    const char* name;
    std::string manifest;
    test_support::scripted_response archive;
    const char* command;
    const char* error;
  };
  auto ok_archive = test_support::reply(200, archive);
  // Claims the full length but sends half, so the client sees the body end early.
  auto truncated = test_support::reply(200, archive.substr(0, archive.size() / 2));
  truncated.content_length = archive.size();
  // Also half the body, but the server then holds the connection open, so the download fails only
  // through the 1 second stall limit.
  auto stalled = test_support::reply(200, archive.substr(0, archive.size() / 2));
  stalled.content_length = archive.size();
  stalled.stall_after_body = true;
  // Errors are matched by prefix, so rows ending in ": " or "linux-" accept whatever detail or
  // architecture follows.
  std::vector<row> rows = {
      {"flipped byte", manifest("1.2.0", good_sig), test_support::reply(200, flipped),
       "download_and_install", "the update was refused: the signature does not match the update"},
      {"another key", manifest("1.2.0", other_sig), ok_archive, "download_and_install",
       "the update was refused: the update was signed by another key"},
      {"tampered trusted comment", manifest("1.2.0", tampered), ok_archive, "download_and_install",
       "the update was refused: the trusted comment of the signature does not match"},
      {"same version", manifest("1.0.0", good_sig), ok_archive, "download_and_install",
       "no update is available"},
      {"not JSON", "<html>upgrade</html>", ok_archive, "check", "the update manifest is not JSON"},
      {"manifest without this platform", R"({"version":"1.2.0","platforms":{}})", ok_archive,
       "check", "the update manifest has no archive for linux-"},
      {"http archive URL",
       R"({"version":"1.2.0","platforms":{")" + std::string(updater::platform_key()) +
           R"(":{"url":"http://127.0.0.1/a","signature":"x"}}})",
       ok_archive, "check", "the update archive's URL is not an https URL"},
      {"malformed signature", manifest("1.2.0", "untrusted comment: x\nnot base64\n"), ok_archive,
       "download", "the update's signature is malformed: "},
      {"oversized manifest", big, ok_archive, "check",
       "the update manifest could not be fetched: the answer is larger than 65536 bytes"},
      {"truncated download", manifest("1.2.0", good_sig), truncated, "download_and_install",
       "the update could not be downloaded: "},
      {"server stalls mid-download", manifest("1.2.0", good_sig), stalled, "download_and_install",
       "the update could not be downloaded: "},
      {"archive missing", manifest("1.2.0", good_sig), test_support::reply(404, "gone"),
       "download_and_install", "the update could not be downloaded: HTTP status 404"},
  };
  // Each row rescripts both paths and runs a fresh updater, so no row sees the state of another.
  for (auto& r : rows) {
    server->script("/latest.json", test_support::reply(200, r.manifest));
    server->script("/archive", r.archive);
    EXPECT_EQ(run(settings(test_pubkey()), [&](harness& h) {
      auto a = h.invoke_wait("main", std::string("plugin:updater|") + r.command, json::object());
      ASSERT_TRUE(a.answered) << r.name;
      EXPECT_FALSE(a.ok) << r.name;
      EXPECT_TRUE(a.error().starts_with(r.error)) << r.name << ": " << a.error();
      // Nothing half-verified is left for install either.
      auto later = h.invoke_wait("main", "plugin:updater|install", json::object());
      // After any failure, install still finds no verified download.
      EXPECT_EQ(later.error(), "no verified update has been downloaded") << r.name;
    }), "") << r.name;
    EXPECT_TRUE(target_untouched()) << r.name;
  }
}

// No file can be created in /proc, so installing onto /proc/version fails after the download was
// verified.
TEST_F(Updater, AnUnwritableLocationFailsWithAClearTextAndKeepsTheDownload) {
  serve(manifest("1.2.0", sign(dir / "archive", SECRET_KEY)), archive);
  // A file in a directory where no file can be made, whoever runs the test.
  updater::set_install_target_for_testing("/proc/version");
  EXPECT_EQ(run(settings(test_pubkey()), [&](harness& h) {
    auto a = h.invoke_wait("main", "plugin:updater|download_and_install", json::object());
    EXPECT_TRUE(a.error().starts_with("cannot install the update")) << a.error();
    // Retargeting inside the same run shows the verified download survived the failed install.
    updater::set_install_target_for_testing(dir / "installed");
    auto again = h.invoke_wait("main", "plugin:updater|install", json::object());
    EXPECT_TRUE(again.ok) << again.error();
  }), "");
  EXPECT_EQ(read_file(dir / "installed"), archive);
}

// A settings error stops run_facilities before the script runs and is returned as its text, so the
// script fails the test only if the facility was built.
TEST_F(Updater, SettingsThatCannotBeReadFailTheBuild) {
  std::string key = test_pubkey();
  // The wrong-size key is valid base64 of text that does not hold a whole minisign public key, and
  // it gets the same error as a key that is not base64.
  struct { const char* name; json settings; const char* error; } cases[] = {
      {"none", nullptr, "facility updater: the updater has no settings"},
      {"no endpoints", {{"pubkey", key}},
       "facility updater: the updater's \"endpoints\" must be a non-empty list of URLs"},
      {"http endpoint", {{"endpoints", {"http://127.0.0.1/latest.json"}}, {"pubkey", key}},
       "facility updater: the updater's endpoint \"http://127.0.0.1/latest.json\" is not an https URL"},
      {"key not base64", {{"endpoints", {"https://127.0.0.1/l"}}, {"pubkey", "%%%"}},
       "facility updater: the update public key is not a base64 minisign public-key file"},
      {"key of the wrong size", {{"endpoints", {"https://127.0.0.1/l"}},
                                 {"pubkey", base64("untrusted comment: k\nRWQ=\n")}},
       "facility updater: the update public key is not a base64 minisign public-key file"},
      {"key missing", {{"endpoints", {"https://127.0.0.1/l"}}},
       "facility updater: the updater's \"pubkey\" must be a string"},
  };
  for (auto& c : cases) {
    auto ctx = test_context(UPDATER_COMMANDS);
    // The "none" case leaves facility_settings without an "updater" entry at all.
    if (!c.settings.is_null()) ctx.facility_settings["updater"] = c.settings;
    EXPECT_EQ(run_facilities({updater::make_facility()}, std::move(ctx),
                             [](harness&) { FAIL() << "built"; }),
              c.error)
        << c.name;
  }
}

// The verifier against files the minisign tool signed, and against the tool's verdict.
TEST(Minisign, VerifyFileAgreesWithTheTool) {
  temp_dir dir;
  // About 3 MiB of data and a short tail, so verification has to read well past the start of the
  // file.
  write_file(dir / "data", std::string(3 << 20, 'x') + "tail");
  auto key = webshell::decode_update_pubkey(base64(read_file(PUBLIC_KEY)));
  ASSERT_TRUE(key.ok()) << key.error();
  for (bool legacy : {false, true}) {
    auto sig = updater::parse_signature(sign(dir / "data", SECRET_KEY, legacy));
    ASSERT_TRUE(sig.ok()) << sig.error();
    // The legacy flag passed to minisign decides which signature kind the parser reports.
    EXPECT_EQ(sig.value().kind, legacy ? updater::signature_kind::legacy
                                       : updater::signature_kind::prehashed);
    EXPECT_EQ(sig.value().trusted_comment, "timestamp:1 file:drelk");
    EXPECT_TRUE(updater::verify_file(dir / "data", key.value(), sig.value()).ok());
    // The tool finds data.minisig by its default name, the file sign wrote.
    EXPECT_EQ(sh("minisign -V -q -p '" + PUBLIC_KEY + "' -m '" + (dir / "data") + "'"), 0);
    std::string copy = read_file(dir / "data");
    // Flipping the last byte changes only the tail, which the signature must still cover.
    copy.back() ^= 1;
    write_file(dir / "flipped", copy);
    EXPECT_FALSE(updater::verify_file(dir / "flipped", key.value(), sig.value()).ok());
  }
}

TEST(Minisign, MalformedSignaturesAreRefusedWithTheirReason) {
  struct { const char* name; std::string text; const char* error; } cases[] = {
      {"empty", "", "the signature does not begin with an untrusted comment"},
      {"not base64", "@@@", "the signature is not base64 text"},
      {"three lines", "untrusted comment: a\nRUQ=\ntrusted comment: b\n",
       "the signature file does not have four lines"},
      {"short signature line", "untrusted comment: a\nRUQ=\ntrusted comment: b\nAAAA\n",
       "the signature line is not 74 bytes of base64"},
      {"decoded text without a comment", base64("hello"),
       "the signature does not begin with an untrusted comment"},
  };
  for (auto& c : cases) {
    // The last case shows the parser also takes the whole signature file in base64 and decodes it
    // before checking the comment line.
    auto r = updater::parse_signature(c.text);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

}  // namespace
