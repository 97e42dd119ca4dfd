// Launch at login: the XDG autostart entry under a config directory of the test's own.
#include <gtest/gtest.h>

#include "platform/facilities/autostart.h"
#include "tests/facilities/facility_app.h"
#include "tests/support/env_guard.h"

using namespace facility_test;

namespace {

// The only commands the test context lets the "main" window call.
const std::vector<std::string> COMMANDS = {"plugin:autostart|enable", "plugin:autostart|disable",
                                           "plugin:autostart|is_enabled"};

// XDG_CONFIG_HOME points at a temp directory and the executable is fixed, so the entry's path and
// its Exec line are known in advance. The file name comes from the identifier test_context sets.
TEST(Autostart, EnableWritesTheEntryDisableRemovesItIsEnabledTells) {
  temp_dir dir;
  test_support::env_guard env;
  env.set("XDG_CONFIG_HOME", dir.path());
  autostart::set_executable_for_testing("/opt/drelk/bin/drelk");
  const std::string entry = dir / "autostart/com.drelk.facility-test.desktop";
  // run_facilities gives "" once the script has run, or the build error otherwise.
  EXPECT_EQ(run_facilities({autostart::make_facility({})}, test_context(COMMANDS), [&](harness& h) {
    EXPECT_EQ(h.invoke("main", "plugin:autostart|is_enabled").value, false);
    EXPECT_TRUE(h.invoke("main", "plugin:autostart|disable").ok);  // nothing to remove
    ASSERT_TRUE(h.invoke("main", "plugin:autostart|enable").ok);
    EXPECT_EQ(h.invoke("main", "plugin:autostart|is_enabled").value, true);
    auto text = read_file(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/drelk/bin/drelk\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=drelk\n"), std::string::npos);
    // A second enable succeeds and still leaves a single entry, which the disable below removes.
    ASSERT_TRUE(h.invoke("main", "plugin:autostart|enable").ok);  // again: same entry
    ASSERT_TRUE(h.invoke("main", "plugin:autostart|disable").ok);
    EXPECT_EQ(h.invoke("main", "plugin:autostart|is_enabled").value, false);
  }), "");
  // Checked after the app has shut down, so the file is gone from disk and not only reported as
  // disabled.
  EXPECT_FALSE(std::filesystem::exists(entry));
  autostart::set_executable_for_testing("");
}

// With both variables unset there is no place to put the entry, so enable must fail with this
// exact message.
TEST(Autostart, WithoutHomeOrConfigDirectoryTheCommandsFailClearly) {
  test_support::env_guard env;
  env.unset("XDG_CONFIG_HOME");
  env.unset("HOME");
  EXPECT_EQ(run_facilities({autostart::make_facility({})}, test_context(COMMANDS), [](harness& h) {
    EXPECT_EQ(h.invoke("main", "plugin:autostart|enable").error(),
              "neither XDG_CONFIG_HOME nor HOME names a directory");
  }), "");
}

// Paths and arguments are quoted so none can become another command or a field code.
TEST(Autostart, ExecKeyQuotesEveryArgument) {
  // The literals double every backslash. In the entry, each of $, ` and " is preceded by two
  // backslashes, a backslash becomes four, % becomes %%, and each argument is quoted on its own.
  struct { const char* name; std::string exe; std::vector<std::string> args; std::string exec; } cases[] = {
      {"plain", "/usr/bin/drelk", {}, "\"/usr/bin/drelk\""},
      {"space", "/opt/my apps/drelk", {}, "\"/opt/my apps/drelk\""},
      {"shell characters", "/tmp/a$(rm -rf ~)`x`\"q", {}, "\"/tmp/a\\\\$(rm -rf ~)\\\\`x\\\\`\\\\\"q\""},
      {"backslash", "/tmp/a\\b", {}, "\"/tmp/a\\\\\\\\b\""},
      {"field code", "/tmp/%u", {"--hidden", "50%"}, "\"/tmp/%%u\" \"--hidden\" \"50%%\""},
  };
  for (auto& c : cases) {
    auto text = autostart::entry_text("drelk", c.exe, c.args);
    ASSERT_TRUE(text.ok()) << c.name;
    EXPECT_NE(text.value().find("\nExec=" + c.exec + "\n"), std::string::npos)
        << c.name << ":\n" << text.value();
  }
  // A line break in any argument is refused before any text is made.
  EXPECT_EQ(autostart::entry_text("drelk", "/tmp/a\nExec=evil", {}).error(),
            "a launch argument holds a line break");
}

}  // namespace
