// The development URL-handler refresh against a bundle skeleton in a temp directory, with
// stand-ins for the signing and registering tools that record their arguments.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/facilities/single_instance.h"
#include "src/dev_url_handler.h"
#include "tests/support/env_guard.h"
#include "tests/system/harness.h"

namespace fs = std::filesystem;
using namespace system_test;

namespace {

// The exact lines standard error must hold after a signing or registering failure; the table
// compares the whole captured output, so any other text printed by a refresh fails the case.
constexpr const char* SIGN_LINE = "drelk: failed to sign the dev URL handler\n";
constexpr const char* REGISTER_LINE = "drelk: failed to register the dev URL handler\n";
// Each copying case checks that the bundle copy carries exactly these permission bits, so a copy
// that falls back to default permissions is caught.
constexpr mode_t EXECUTABLE_MODE = 0757;  // bits the umask would take away from a plain create
// The executable's contents; the same-size case reuses its length, and the canonical-path test
// expects the bundle copy to read exactly this text.
constexpr const char* EXECUTABLE_TEXT = "#!/bin/sh\n# the development build, version two\n";

// Reads the whole file; when it cannot be opened, nothing is inserted and the result comes out
// empty.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates or truncates the file and writes the text; a failure to open is not reported, so callers
// rely on the parent directory already existing.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Sets access and modification time to the same instant; the nanosecond part lets cases differ
// within one second, and a negative second count lies before the epoch. The ASSERT returns only
// from this helper, so the caller keeps running after a failure.
void set_mtime(const fs::path& p, time_t seconds, long nanoseconds = 0) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// What a tool stand-in does once it has logged its arguments.
struct tool_action {
  std::string script;
  static tool_action exits(int code) { return {"exit " + std::to_string(code)}; }
  // $$ is the shell's own process id, so the script ends by SIGKILL and leaves no exit status.
  static tool_action killed() { return {"kill -KILL $$"}; }
  static tool_action says_and_exits(const std::string& text, int code) {
    // The text is wrapped in single quotes, so it must not contain one; the signing-failure case
    // expects it on standard error ahead of SIGN_LINE.
    return {"printf '%s\\n' '" + text + "' >&2; exit " + std::to_string(code)};
  }
};

// A development build's directory: the executable, its bundle skeleton, and the two tools
// (codesign on the search path, lsregister by its full path), each logging one line a call.
class dev_build {
 public:
  // Lays out bin with the executable and stamp file, the bundle skeleton under bin, and the tools
  // directory; each case builds a fresh instance, so no state carries between rows.
  dev_build() {
    char t[] = "/tmp/drelk-devbundle-XXXXXX";
    root = mkdtemp(t);
    bin = root / "bin";
    tools = root / "tools";
    bundle = bin / "bundle/macos/drelk dev.app";
    bundle_executable = bundle / "Contents/MacOS/drelk-desktop";
    plist = bundle / "Contents/Info.plist";
    stamp_file = bin / ".drelk-dev-url-handler-stamp";
    executable = bin / "drelk";
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(tools);
    write_file(plist, "<plist/>\n");
    write_file(executable, EXECUTABLE_TEXT);
    chmod(executable.c_str(), EXECUTABLE_MODE);
    // The non-zero nanosecond part makes the precise time differ from the whole second that the
    // stamp keeps.
    set_mtime(executable, 1700000000, 250000000);
    set_tools(tool_action::exits(0), tool_action::exits(0));
    // Tools come first on the search path, so the bare name codesign resolves to the logging
    // script; lsregister is given by full path and does not depend on PATH.
    env.set("PATH", tools.string() + ":/usr/bin:/bin");
  }
  // Removes the whole tree, including any links and files a case adds under root.
  ~dev_build() { fs::remove_all(root); }

  // Overwrites both scripts but not their logs; the constructor and the table loop both call this
  // before any refresh runs.
  void set_tools(const tool_action& sign, const tool_action& reg) {
    write_tool("codesign", sign);
    write_tool("lsregister", reg);
  }

  // codesign is passed by bare name to go through the search path, and lsregister by absolute
  // path, which is what the expected-call checks assume.
  drelk::dev_url_handler_inputs inputs() const {
    drelk::dev_url_handler_inputs in;
    in.executable = executable.string();
    in.codesign = "codesign";
    in.lsregister = (tools / "lsregister").string();
    return in;
  }

  // The stamp the executable has now.
  std::string stamp() const {
    struct stat st {};
    ::stat(executable.c_str(), &st);
    // Size and whole seconds joined by a colon: a 1234-byte file modified at 0 s plus 999999999 ns
    // gives "1234:0", because tv_nsec is dropped.
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec);
  }

  // One line per call, each argument in brackets; when a tool never ran its log does not exist,
  // and the result is empty.
  std::vector<std::string> calls(const std::string& tool) const {
    std::vector<std::string> out;
    std::ifstream in(tools / (tool + ".log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path root, bin, tools, bundle, bundle_executable, plist, stamp_file, executable;

 private:
  // The script appends every argument as [arg] and then a line end, so one call is one log line
  // such as "[-f][bundle path]", and then runs the action; the log path is single-quoted and must
  // not contain a quote.
  void write_tool(const std::string& name, const tool_action& action) {
    fs::path p = tools / name;
    write_file(p, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" +
                      (tools / (name + ".log")).string() + "'\necho >> '" +
                      (tools / (name + ".log")).string() + "'\n" + action.script + "\n");
    chmod(p.c_str(), 0755);
  }
  test_support::env_guard env;
};

// absent means no regular file at the stamp path, fresh means it equals stamp() after the run, and
// old means it is byte for byte what was there before.
enum class stamp_after { absent, fresh, old };

// The defaults describe a full successful refresh: one run, a copy, one signing, one registration,
// a fresh stamp and silence. Designated initializers in the table must keep this field order.
struct refresh_case {
  const char* name;
  std::function<void(dev_build&)> arrange;
  tool_action sign = tool_action::exits(0);
  tool_action reg = tool_action::exits(0);
  // How many times refresh runs back to back on the same build.
  int runs = 1;
  // Expected: whether the executable was copied into the bundle, how often each tool ran, what
  // the stamp file holds afterwards ("old": what arrange put there), and standard error.
  bool copied = true;
  int signs = 1;
  int registers = 1;
  stamp_after stamp = stamp_after::fresh;
  std::string err;
};

// Neither its size nor its second matches what stamp() gives for the constructor's executable, so
// it always counts as out of date.
const std::string OLD_STAMP = "12:1600000000";
// Differs from the executable's text, so a fresh copy is visible and an untouched one can be
// compared afterwards.
const std::string PREVIOUS_COPY = "the copy of an earlier build";

TEST(DevUrlHandler, RefreshTable) {
  std::vector<refresh_case> cases = {
      {.name = "first refresh: copied, signed, registered, stamped"},
      {.name = "stamp and bundle executable current: nothing is done",
       .arrange = [](dev_build& b) {
         write_file(b.bundle_executable, PREVIOUS_COPY);
         // The stamp matches the current executable and the bundle copy exists, so refresh has
         // nothing to do.
         write_file(b.stamp_file, b.stamp());
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::fresh},
      {.name = "rebuilt with the same size in the same second: not copied again",
       .arrange = [](dev_build& b) {
         write_file(b.bundle_executable, PREVIOUS_COPY);
         write_file(b.stamp_file, b.stamp());
         // Same size and same whole second but different bytes: the stamp cannot tell them apart,
         // so the bundle keeps the earlier copy.
         std::string same_size(std::string(EXECUTABLE_TEXT).size(), 'x');
         write_file(b.executable, same_size);
         set_mtime(b.executable, 1700000000, 900000000);
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::fresh},
      {.name = "stamp with a trailing line end: refreshed, rewritten bare",
       .arrange = [](dev_build& b) {
         write_file(b.bundle_executable, PREVIOUS_COPY);
         // The trailing line end makes the text differ from stamp(), and the fresh check compares
         // exactly, so the rewritten stamp must have no line end.
         write_file(b.stamp_file, b.stamp() + "\n");
       }},
      {.name = "stamp of another second: refreshed",
       .arrange = [](dev_build& b) {
         write_file(b.bundle_executable, PREVIOUS_COPY);
         write_file(b.stamp_file, OLD_STAMP);
       }},
      {.name = "stamp file that is not UTF-8: refreshed",
       .arrange = [](dev_build& b) {
         write_file(b.bundle_executable, PREVIOUS_COPY);
         // Bytes that do not form UTF-8 must count as a mismatch, not as an error that stops the
         // refresh.
         write_file(b.stamp_file, "\xff\xfe");
       }},
      {.name = "matching stamp, bundle executable missing: copied, signed, registered",
       .arrange = [](dev_build& b) { write_file(b.stamp_file, b.stamp()); }},
      {.name = "matching stamp, bundle executable a dangling link: the link is replaced",
       .arrange = [](dev_build& b) {
         // A link whose target is missing counts as a missing executable; the lstat check after
         // the run requires a regular file, so the link itself is replaced.
         fs::create_symlink(b.root / "gone", b.bundle_executable);
         write_file(b.stamp_file, b.stamp());
       }},
      {.name = "matching stamp, bundle executable a link to a file: up to date",
       .arrange = [](dev_build& b) {
         write_file(b.root / "elsewhere", PREVIOUS_COPY);
         // A link to an existing file counts as present; the unchanged check reads the contents
         // through the link.
         fs::create_symlink(b.root / "elsewhere", b.bundle_executable);
         write_file(b.stamp_file, b.stamp());
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::fresh},
      {.name = "modified before 1970: refreshed at every start, never stamped",
       .arrange = [](dev_build& b) { set_mtime(b.executable, -86400, 500000000); },
       .runs = 2, .signs = 2, .registers = 2, .stamp = stamp_after::absent},
      {.name = "no property list: nothing created, copied or reported",
       .arrange = [](dev_build& b) {
         // Without a property list refresh stops first: no copy is made, nothing is printed, and
         // the planted stamp stays.
         fs::remove(b.plist);
         write_file(b.stamp_file, OLD_STAMP);
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::old},
      {.name = "no bundle at all: nothing created",
       .arrange = [](dev_build& b) { fs::remove_all(b.bin / "bundle"); },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::absent},
      {.name = "property list that is a directory: nothing done",
       .arrange = [](dev_build& b) {
         fs::remove(b.plist);
         // A directory at the property-list path does not count as a property list.
         fs::create_directory(b.plist);
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::absent},
      {.name = "property list through a symbolic link: refreshed",
       .arrange = [](dev_build& b) {
         fs::rename(b.plist, b.root / "Info.plist");
         // A link to a regular property list is followed and accepted.
         fs::create_symlink(b.root / "Info.plist", b.plist);
       }},
      {.name = "the copy fails: nothing signed, registered, stamped or reported",
       .arrange = [](dev_build& b) {
         // Removing the directory makes the copy fail; the check after the run also requires that
         // nothing appears at the executable's path.
         fs::remove_all(b.bundle / "Contents/MacOS");
         write_file(b.stamp_file, OLD_STAMP);
       },
       .copied = false, .signs = 0, .registers = 0, .stamp = stamp_after::old},
      {.name = "signing fails: not registered, old stamp kept, the new copy stays",
       .arrange = [](dev_build& b) {
         // The copy is made before signing, so copied stays true while registration and the new
         // stamp are skipped.
         write_file(b.bundle_executable, PREVIOUS_COPY);
         write_file(b.stamp_file, OLD_STAMP);
       },
       .sign = tool_action::says_and_exits("codesign: no identity", 1),
       .registers = 0, .stamp = stamp_after::old,
       .err = std::string("codesign: no identity\n") + SIGN_LINE},
      {.name = "the signing tool is killed by a signal: a failure",
       .arrange = [](dev_build& b) { write_file(b.stamp_file, OLD_STAMP); },
       .sign = tool_action::killed(), .registers = 0, .stamp = stamp_after::old,
       .err = SIGN_LINE},
      {.name = "no signing tool on the search path: a failure",
       .arrange = [](dev_build& b) { fs::remove(b.tools / "codesign"); },
       .signs = 0, .registers = 0, .stamp = stamp_after::absent, .err = SIGN_LINE},
      {.name = "registering fails: its line, no stamp",
       .arrange = [](dev_build& b) { write_file(b.stamp_file, OLD_STAMP); },
       .reg = tool_action::exits(3), .stamp = stamp_after::old, .err = REGISTER_LINE},
      {.name = "the registering tool is killed by a signal: a failure",
       .reg = tool_action::killed(), .stamp = stamp_after::absent, .err = REGISTER_LINE},
      {.name = "the stamp cannot be written: nothing said",
       .arrange = [](dev_build& b) { fs::create_directory(b.stamp_file); },
       .stamp = stamp_after::absent},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_build b;
    // The tools are written before arrange, so a case can still remove one of them afterwards.
    b.set_tools(c.sign, c.reg);
    if (c.arrange) c.arrange(b);
    // Snapshots taken before the run: the old stamp for stamp_after::old, the bundle's presence,
    // and the earlier contents; an empty before means nothing readable was there.
    std::string old_stamp = fs::is_regular_file(b.stamp_file) ? read_file(b.stamp_file) : "";
    bool had_bundle = fs::exists(b.bin / "bundle");
    std::string before = fs::exists(b.bundle_executable) ? read_file(b.bundle_executable) : "";

    // Captures standard error across every run of the case, so err is their combined output.
    testing::internal::CaptureStderr();
    for (int i = 0; i < c.runs; ++i) drelk::refresh_dev_url_handler(b.inputs());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);

    if (c.copied) {
      struct stat st {};
      // lstat rather than stat, so a link left at the path fails the regular-file check.
      ASSERT_EQ(lstat(b.bundle_executable.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, EXECUTABLE_MODE);
      EXPECT_EQ(read_file(b.bundle_executable), read_file(b.executable));
    } else if (!before.empty()) {
      EXPECT_EQ(read_file(b.bundle_executable), before);
    } else {
      // symlink_status, so a dangling link left at the path still counts as present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(b.bundle_executable)));
    }
    EXPECT_EQ(fs::exists(b.bin / "bundle"), had_bundle);

    std::string bundle = b.bundle.string();
    // Every signing call must have exactly these arguments, and there must be signs of them; an
    // absent log gives zero.
    EXPECT_EQ(b.calls("codesign"),
              std::vector<std::string>(c.signs, "[--force][--sign][-][" + bundle + "]"));
    EXPECT_EQ(b.calls("lsregister"), std::vector<std::string>(c.registers, "[-f][" + bundle + "]"));

    switch (c.stamp) {
      case stamp_after::absent:
        EXPECT_FALSE(fs::is_regular_file(b.stamp_file));
        break;
      case stamp_after::fresh:
        EXPECT_EQ(read_file(b.stamp_file), b.stamp());
        break;
      case stamp_after::old:
        EXPECT_EQ(read_file(b.stamp_file), old_stamp);
        break;
    }
  }
}

TEST(DevUrlHandler, StampIsSizeAndWholeSecondsSinceTheEpoch) {
  dev_build b;
  write_file(b.executable, std::string(1234, 'a'));
  // The fraction is dropped, so the stamp reads second 0; the epoch itself is treated differently
  // from the negative time in the table, since a stamp is written.
  set_mtime(b.executable, 0, 999999999);  // the epoch itself is not before it
  drelk::refresh_dev_url_handler(b.inputs());
  EXPECT_EQ(read_file(b.stamp_file), "1234:0");
}

// The linked name has its own skeleton beside it; refresh must resolve the link and work next to
// the real executable, leaving the linked tree untouched.
TEST(DevUrlHandler, TheExecutableIsFoundThroughItsCanonicalPath) {
  dev_build b;
  fs::create_directory(b.root / "links");
  fs::create_symlink(b.executable, b.root / "links/drelk");
  fs::create_directories(b.root / "links/bundle/macos/drelk dev.app/Contents/MacOS");
  write_file(b.root / "links/bundle/macos/drelk dev.app/Contents/Info.plist", "<plist/>\n");
  auto in = b.inputs();
  in.executable = (b.root / "links/drelk").string();
  drelk::refresh_dev_url_handler(in);
  EXPECT_EQ(read_file(b.bundle_executable), EXECUTABLE_TEXT);
  EXPECT_EQ(read_file(b.stamp_file), b.stamp());
  EXPECT_FALSE(fs::exists(b.root / "links/.drelk-dev-url-handler-stamp"));
  EXPECT_FALSE(fs::exists(b.root / "links/bundle/macos/drelk dev.app/Contents/MacOS/drelk-desktop"));
}

TEST(DevUrlHandler, WithoutAnExecutablePathNothingIsDone) {
  dev_build b;
  auto in = b.inputs();
  // Neither an empty executable path nor the root directory may lead to any signing or copying.
  in.executable.reset();
  drelk::refresh_dev_url_handler(in);
  in.executable = "/";
  drelk::refresh_dev_url_handler(in);
  EXPECT_TRUE(b.calls("codesign").empty());
  EXPECT_FALSE(fs::exists(b.bundle_executable));
}

// Start-up refreshes the bundle only for an identifier that ends in ".dev".
struct startup_case {
  const char* identifier;
  bool refreshes;
  const char* name;
};

// Lets the test framework print the identifier when a parameter is reported.
void PrintTo(const startup_case& c, std::ostream* os) { *os << '"' << c.identifier << '"'; }

class DevUrlHandlerAtStartup : public testing::TestWithParam<startup_case> {
 protected:
  void SetUp() override {
    // The configuration directory goes under the build's root, and the inputs point refresh at
    // this build; TearDown clears them with nullopt so they do not carry into later tests.
    env.set("XDG_CONFIG_HOME", (build.root / "config").string());
    drelk::set_dev_url_handler_inputs_for_testing(build.inputs());
  }
  void TearDown() override { drelk::set_dev_url_handler_inputs_for_testing(std::nullopt); }
  dev_build build;
  test_support::env_guard env;
};

TEST_P(DevUrlHandlerAtStartup, OnlyADevelopmentIdentifierRefreshes) {
  std::string id = GetParam().identifier;
  run_app([](harness&) {}, [id](webshell::context& c) { c.identifier = id; });
  // A refreshing identifier signs exactly once and leaves the bundle copy in place.
  EXPECT_EQ(build.calls("codesign").size(), GetParam().refreshes ? 1u : 0u);
  EXPECT_EQ(fs::exists(build.bundle_executable), GetParam().refreshes);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, DevUrlHandlerAtStartup,
                         testing::Values(startup_case{"com.drelk.desktop.dev", true, "DevSuffix"},
                                         startup_case{".dev", true, "ExactlyDev"},
                                         startup_case{"com.drelk.desktop", false, "Product"},
                                         startup_case{"dev", false, "ShorterThanFour"},
                                         startup_case{"com.drelk.dev.desktop", false, "DevInside"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DevUrlHandlerAtStartup, ASecondLaunchRefreshesBeforeItHandsOff) {
  dev_build b;
  const std::string id = "com.drelk.desktop.dev";
  // The running instance: a listening socket; the relay's connection waits in its backlog.
  std::string path = single_instance::socket_path(id);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // snprintf keeps the path within sun_path and always terminates it.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ::unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  // With a backlog the relay's connect completes without an accept, so the second launch can hand
  // off and exit.
  ASSERT_EQ(listen(fd, 4), 0);
  // The launch runs in a child that must exit with status 0; its log and stamp land on the shared
  // filesystem, where the parent checks them after the exit.
  EXPECT_EXIT(
      {
        drelk::set_dev_url_handler_inputs_for_testing(b.inputs());
        run_app([](harness&) {}, [id](webshell::context& c) { c.identifier = id; });
      },
      testing::ExitedWithCode(0), "");
  close(fd);
  ::unlink(path.c_str());
  EXPECT_EQ(b.calls("codesign").size(), 1u);
  EXPECT_EQ(read_file(b.stamp_file), b.stamp());
}

}  // namespace
