// The single-instance facility over real sockets: what a later launch's message does in the
// running program, the peers it refuses, and the socket it finds at its path.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/facilities/single_instance.h"
#include "tests/support/env_guard.h"
#include "tests/system/harness.h"

using namespace system_test;
using namespace std::chrono_literals;
using webshell::json;

namespace {

// Computed once on first use; the socket directory in force at that moment fixes it for the rest
// of the process.
const std::string& path() {
  static const std::string p = single_instance::socket_path("com.drelk.desktop");
  return p;
}

// A connected socket to the running program, or -1.
int dial() {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // snprintf truncates the path to fit sun_path and always NUL-terminates it.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path().c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // With no listener at the path, connect fails and -1 is returned.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends until all bytes are out or send stops making progress. It returns true whenever the
// connection was made, even if sending stopped short. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
bool send_and_close(const std::string& bytes) {
  int fd = dial();
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return true;
}

std::string message(const std::vector<std::string>& args) {
  // The length argument keeps the two NUL bytes after "/home/u". The arguments follow, joined by
  // single NULs, so {"a", "b"} gives "/home/u\0\0a\0b".
  std::string m = std::string("/home/u\0\0", 9);
  for (std::size_t i = 0; i < args.size(); ++i) m += (i ? std::string(1, '\0') : "") + args[i];
  return m;
}

void listen_to_returns(harness& h) {
  for (const char* e : {"desktop://auth-callback", "desktop://apps-connected", "desktop://billing-done",
                        "desktop://billing-canceled"})
    ASSERT_TRUE(h.listen("main", e).ok);
}

// In the file name, dots and hyphens become underscores, other characters such as '+' and '~' are
// kept, and "_si.sock" is appended. The directory is /tmp unless DRELK_TEST_SOCKET_DIR names
// another.
TEST(SingleInstance, SocketPathFromTheIdentifier) {
  struct row {
    const char* identifier;
    const char* name;
  };
  const row rows[] = {{"com.drelk.desktop", "com_drelk_desktop_si.sock"},
                      {"com.drelk-desk.top-dev", "com_drelk_desk_top_dev_si.sock"},
                      {"a_b+c~9", "a_b+c~9_si.sock"},
                      {"", "_si.sock"}};
  {
    // Each env_guard restores the environment when its scope ends, which is why the first one is
    // in an inner block.
    test_support::env_guard env;
    env.unset("DRELK_TEST_SOCKET_DIR");
    for (const auto& r : rows) EXPECT_EQ(single_instance::socket_path(r.identifier), std::string("/tmp/") + r.name);
  }
  test_support::env_guard env;
  env.set("DRELK_TEST_SOCKET_DIR", "/run/x");
  EXPECT_EQ(single_instance::socket_path("com.drelk.desktop"), "/run/x/com_drelk_desktop_si.sock");
}

TEST(SingleInstance, ALaterLaunchsMessageShowsTheWindowAndForwardsItsLinks) {
  run_app([](harness& h) {
    listen_to_returns(h);
    auto* w = h.window("main");
    w->visible = false;
    const std::string link = "drelk-desktop://auth/callback?code=c&state=s";
    // The window is hidden beforehand, so the later visibility and focus checks show the message
    // brought it forward.
    ASSERT_TRUE(send_and_close(message({"/usr/bin/drelk", link})));
    ASSERT_TRUE(h.pump_until([&] { return !w->events.empty(); }, 5s));
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);
    EXPECT_EQ(w->events[0].event, "desktop://auth-callback");
    EXPECT_EQ(w->events[0].payload, json(link));
  });
}

TEST(SingleInstance, MessagesWithoutALinkOnlyShowTheWindowAndBadOnesNotEvenThat) {
  struct row {
    const char* name;
    std::string bytes;
    bool shows;
  };
  // Messages with no link, even an empty one, still show the window. A message with invalid UTF-8
  // or one longer than max_message_bytes is dropped without a show. No row produces an event.
  const row rows[] = {
      {"empty message", "", true},
      {"no separator", std::string("drelk-desktop://billing/done"), true},
      {"program path alone", message({"/usr/bin/drelk"}), true},
      {"not UTF-8", message({"/usr/bin/drelk", "drelk-desktop://billing/done?\xff"}), false},
      {"too long", message({"/usr/bin/drelk", "drelk-desktop://billing/done?" +
                                                  std::string(single_instance::max_message_bytes, 'x')}),
       false},
  };
  run_app([&](harness& h) {
    listen_to_returns(h);
    auto* w = h.window("main");
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      w->visible = false;
      int shows = w->show_calls;
      ASSERT_TRUE(send_and_close(r.bytes));
      if (r.shows) {
        EXPECT_TRUE(h.pump_until([&] { return w->show_calls > shows; }, 5s));
      } else {
        // Absence cannot be awaited, so the test pumps a fixed 300 ms and then checks that the
        // show count has not moved.
        h.pump_for(300ms);
        EXPECT_EQ(w->show_calls, shows);
      }
      EXPECT_TRUE(w->events.empty());
    }
  });
}

TEST(SingleInstance, ASilentPeerDoesNotHoldUpTheNextLaunch) {
  run_app([](harness& h) {
    listen_to_returns(h);
    auto* w = h.window("main");
    // This peer connects and sends nothing; the next launch's message must still be handled within
    // 5 seconds while it stays open.
    int silent = dial();
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(send_and_close(message({"drelk", "drelk-desktop://billing/done"})));
    EXPECT_TRUE(h.pump_until([&] { return !w->events.empty(); }, 5s)) << "held up behind the silent peer";
    close(silent);
  });
}

TEST(SingleInstance, ALeftoverSocketIsReplaced) {
  // A socket file whose listener is gone, as a crashed instance leaves it.
  {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path().c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file; closing it without listening leaves a file that nobody
    // serves.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    EXPECT_EQ(dial(), -1) << "nobody listens at the leftover";
  }
  run_app([](harness& h) {
    listen_to_returns(h);
    ASSERT_TRUE(send_and_close(message({"drelk", "drelk-desktop://apps/connected"})));
    EXPECT_TRUE(h.pump_until([&] { return !h.window("main")->events.empty(); }, 5s));
    struct stat st{};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    // The replacement socket is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only this user may connect";
  });
}

TEST(SingleInstance, APathTakenByAnotherFileIsSaidOnceAndTheProgramRunsWithoutIt) {
  // A regular file occupies the socket path before the program starts.
  std::ofstream(path()) << "not a socket";
  testing::internal::CaptureStderr();
  bool ran = false;
  run_app([&](harness& h) {
    ran = true;
    EXPECT_EQ(dial(), -1);
    EXPECT_TRUE(h.window("main"));
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran);
  // Exactly one stderr line is expected; the program still runs but does not listen.
  EXPECT_EQ(err, "drelk: single instance: cannot listen on " + path() +
                     ": the path is taken by something that is not a socket of this user; later launches "
                     "will not find this one\n");
  // Removes the regular file, so later tests find the path free.
  unlink(path().c_str());
}

TEST(SingleInstance, APeerOfAnotherUserIsClosedUnread) {
  run_app([](harness& h) {
    listen_to_returns(h);
    auto* w = h.window("main");
    int shows = w->show_calls;
    // Another user that could reach the socket all the same (it may override file modes).
    std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=+dac_override "
                      "--ambient-caps=+dac_override " SI_PEER_PATH " send '" + path() +
                      "' '/\\0\\0drelk\\0drelk-desktop://billing/done'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[64] = {};
    std::string said = std::fgets(out, sizeof out, p) ? out : "";
    EXPECT_EQ(pclose(p), 0) << cmd;
    // The helper's single reply line must be "closed", and no show or event may follow within 300
    // ms.
    EXPECT_EQ(said, "closed\n");
    h.pump_for(300ms);
    EXPECT_EQ(w->show_calls, shows);
    EXPECT_TRUE(w->events.empty());
  });
}

}  // namespace
