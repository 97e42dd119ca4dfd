// Window-state persistence on the headless shell, with the state file under a config
// directory of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/facilities/window_state.h"
#include "tests/facilities/facility_app.h"
#include "tests/support/env_guard.h"

using namespace facility_test;
using webshell::window_geometry;

namespace {

// The three commands the page may invoke; the label and flags of restore_state arrive as
// arguments.
const std::vector<std::string> COMMANDS = {"plugin:window-state|filename",
                                           "plugin:window-state|save_window_state",
                                           "plugin:window-state|restore_state"};

class WindowState : public ::testing::Test {
 protected:
  // Pointing XDG_CONFIG_HOME at the temp dir puts the state file under the test's own directory.
  void SetUp() override { env.set("XDG_CONFIG_HOME", dir.path()); }
  // The state file lives in a directory named by the application id, below the config home.
  std::string state_file() const { return dir / "com.drelk.facility-test/.window-state.json"; }

  // One run of the application: the script sees the restored window and may change it.
  void run(std::function<void(harness&)> script, window_state::options o = {}) {
    // Each call is a separate start of the application, so only the state file carries anything
    // from one run to the next.
    ASSERT_EQ(run_facilities({window_state::make_facility(o)}, test_context(COMMANDS),
                             std::move(script)),
              "");
  }

  test_support::env_guard env;
  temp_dir dir;
};

// Builds a geometry with visible left at its default; the hidden-window test sets it by hand.
window_geometry geometry(int x, int y, int w, int h, bool maximized = false) {
  window_geometry g;
  g.x = x, g.y = y, g.width = w, g.height = h, g.maximized = maximized;
  return g;
}

TEST_F(WindowState, SizePositionAndMaximisedSurviveARestart) {
  // Reporting the change through change_window is what triggers a save.
  run([](harness& h) { h.change_window("main", geometry(100, 120, 900, 700)); });
  json saved = json::parse(read_file(state_file()));
  EXPECT_EQ(saved["main"]["width"], 900);
  EXPECT_EQ(saved["main"]["x"], 100);
  run([](harness& h) {
    auto& g = h.window("main")->geometry;
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 120);
    EXPECT_EQ(g.width, 900);
    EXPECT_EQ(g.height, 700);
    EXPECT_FALSE(g.maximized);
    // Maximised: the normal size and place are kept for when it is restored.
    h.change_window("main", geometry(0, 0, 1920, 1080, true));
  });
  // The third run restores maximised, with the 900 width and x of 100 from before maximising.
  run([](harness& h) {
    auto& g = h.window("main")->geometry;
    EXPECT_TRUE(g.maximized);
    EXPECT_EQ(g.width, 900);
    EXPECT_EQ(g.x, 100);
  });
}

TEST_F(WindowState, FlagsChooseWhatIsRestoredAndSkipInitialStateRestoresNothing) {
  run([](harness& h) { h.change_window("main", geometry(300, 200, 1000, 640)); });
  window_state::options size_only;
  // With only SIZE, the width comes back while the position stays at the shell's default of 0.
  size_only.flags = window_state::SIZE;
  run([](harness& h) {
        auto& g = h.window("main")->geometry;
        EXPECT_EQ(g.width, 1000);
        EXPECT_EQ(g.x, 0);  // the position was not restored
      },
      size_only);
  window_state::options skip;
  skip.skip_initial_state = true;
  // Skipping the initial state leaves the default width of 800.
  run([](harness& h) { EXPECT_EQ(h.window("main")->geometry.width, 800); }, skip);
}

TEST_F(WindowState, AFileThatCannotBeUsedIsIgnored) {
  struct { const char* name; std::string text; } cases[] = {
      {"empty", ""},
      {"not JSON", "{\"main\": {\"x\": 1,"},
      {"an array", "[1, 2]"},
      {"entry not an object", R"({"main": 5})"},
      {"a field of the wrong type", R"({"main": {"x": "1", "y": 0, "width": 900, "height": 700,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a size of zero", R"({"main": {"x": 1, "y": 0, "width": 0, "height": 700,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a huge number", R"({"main": {"x": 1e300, "y": 0, "width": 900, "height": 700,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"binary", std::string("\xff\xfe\0\x01", 4)},
  };
  // Each bad file still gives the default 800 by 600, shown, and the save at the end of the run
  // replaces it.
  for (auto& c : cases) {
    std::filesystem::create_directories(dir / "com.drelk.facility-test");
    write_file(state_file(), c.text);
    run([&](harness& h) {
      auto& g = h.window("main")->geometry;
      EXPECT_EQ(g.width, 800) << c.name;
      EXPECT_EQ(g.height, 600) << c.name;
      EXPECT_TRUE(h.window("main")->visible) << c.name;
    });
    // The next save writes a good file over it.
    EXPECT_TRUE(json::parse(read_file(state_file()), nullptr, false).is_object()) << c.name;
  }
}

TEST_F(WindowState, APositionOffEveryMonitorIsBroughtBack) {
  // The second run must place the window inside a 1920 by 1080 area while keeping its 900 width.
  run([](harness& h) { h.change_window("main", geometry(5000, -3000, 900, 700)); });
  run([](harness& h) {
    auto& g = h.window("main")->geometry;
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1920);
    EXPECT_LE(g.y + g.height, 1080);
    EXPECT_EQ(g.width, 900);
  });
}

TEST(WindowStatePlacement, OnScreenIsJudgedByTheTitleArea) {
  // Two side by side: the second starts at x 1920 and is 1280 by 1024.
  std::vector<webshell::monitor_area> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // The sliver case puts x at -790, leaving 10 pixels of the 800-wide window on screen, which is
  // not enough to keep it.
  struct { const char* name; window_geometry in; bool kept; } cases[] = {
      {"inside the first", geometry(100, 100, 800, 600), true},
      {"on the second", geometry(2000, 50, 800, 600), true},
      {"straddling both", geometry(1700, 10, 800, 600), true},
      {"right of both", geometry(3300, 10, 800, 600), false},
      {"above every monitor", geometry(100, -700, 800, 600), false},
      {"below every monitor", geometry(100, 1100, 800, 600), false},
      {"only a sliver left", geometry(-790, 100, 800, 600), false},
  };
  for (auto& c : cases) {
    auto out = window_state::bring_on_screen(c.in, two);
    if (c.kept) {
      EXPECT_EQ(out.x, c.in.x) << c.name;
      EXPECT_EQ(out.y, c.in.y) << c.name;
    } else {
      // Windows that are not kept are centred on the first monitor: (1920 - 800) / 2 = 560 and
      // (1080 - 600) / 2 = 240.
      EXPECT_EQ(out.x, (1920 - 800) / 2) << c.name;
      EXPECT_EQ(out.y, (1080 - 600) / 2) << c.name;
    }
  }
  // Larger than the monitor: shrunk to fit it.
  auto big = window_state::bring_on_screen(geometry(9000, 0, 4000, 3000), two);
  EXPECT_EQ(big.width, 1920);
  EXPECT_EQ(big.height, 1080);
}

TEST_F(WindowState, CommandsNameTheFileSaveNowAndRestore) {
  run([&](harness& h) {
    EXPECT_EQ(h.invoke("main", "plugin:window-state|filename").value, ".window-state.json");
    // Set directly, so nothing is saved until save_window_state is invoked.
    h.window("main")->geometry = geometry(40, 50, 700, 500);  // unreported change
    EXPECT_TRUE(h.invoke("main", "plugin:window-state|save_window_state", {{"flags", 63u}}).ok);
    EXPECT_EQ(json::parse(read_file(state_file()))["main"]["width"], 700);
    h.window("main")->geometry = geometry(0, 0, 300, 300);
    // With flags 1 the width returns to 700 while x stays 0, so that flag restores size and not
    // position.
    EXPECT_TRUE(h.invoke("main", "plugin:window-state|restore_state",
                         {{"label", "main"}, {"flags", 1u}}).ok);
    EXPECT_EQ(h.window("main")->geometry.width, 700);
    EXPECT_EQ(h.window("main")->geometry.x, 0);
    // A missing label is refused by argument checking, and an unknown label by window lookup.
    EXPECT_EQ(h.invoke("main", "plugin:window-state|restore_state", json::object()).error(),
              "invalid args `label` for command `restore_state`: command restore_state missing "
              "required key label");
    EXPECT_EQ(h.invoke("main", "plugin:window-state|restore_state", {{"label", "other"}}).error(),
              "window not found: other");
  });
}

// Hidden at exit (closed to the tray): the next start shows the window where it was; only an
// explicit restore hides it.
TEST_F(WindowState, AWindowSavedHiddenStartsShownAndTheCommandHidesIt) {
  // Saved hidden; the next start must still show it, and only an explicit restore_state hides it
  // again.
  run([](harness& h) {
    auto g = geometry(100, 120, 900, 700);
    g.visible = false;
    h.change_window("main", g);
  });
  EXPECT_EQ(json::parse(read_file(state_file()))["main"]["visible"], false);
  run([](harness& h) {
    EXPECT_TRUE(h.window("main")->visible);
    EXPECT_EQ(h.window("main")->geometry.x, 100);
    EXPECT_EQ(h.window("main")->geometry.width, 900);
    EXPECT_TRUE(h.invoke("main", "plugin:window-state|restore_state", {{"label", "main"}}).ok);
    EXPECT_FALSE(h.window("main")->visible);
  });
}

TEST_F(WindowState, ADeniedWindowIsNeitherSavedNorRestored) {
  window_state::options o;
  o.denylist = {"main"};
  run([](harness& h) { h.change_window("main", geometry(10, 10, 900, 700)); }, o);
  // Parsing without exceptions gives a discarded value on bad text, whose contains is false, so
  // the check holds whether the file lacks "main" or is not valid JSON.
  EXPECT_FALSE(json::parse(read_file(state_file()), nullptr, false).contains("main"));
}

// A process killed at any moment of its saves leaves the old file or the new, whole.
TEST_F(WindowState, KillingTheProcessDuringSavesNeverLeavesAHalfFile) {
  // Each round kills a child saving in a tight loop at a later moment, 40 ms plus 25 ms per round,
  // to land inside different saves.
  for (int round = 0; round < 6; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      run_facilities({window_state::make_facility({})}, test_context(COMMANDS), [](harness& h) {
        // Every saved width is 400 or more, which the parent checks after each kill.
        for (int i = 0;; ++i) h.change_window("main", geometry(i % 1000, i % 700, 400 + i % 900, 300 + i % 500));
      });
      // _exit keeps the child from running the parent's exit handlers and destructors copied by
      // fork.
      _exit(0);
    }
    usleep(static_cast<useconds_t>(40000 + round * 25000));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    auto text = read_file(state_file());
    // An empty read means no save had finished before the kill.
    if (text.empty()) continue;  // killed before the first save
    auto doc = json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.contains("main")) << "round " << round << ": " << text;
    EXPECT_GE(doc["main"]["width"].get<int>(), 400);
  }
  // Whatever the last kill left is what the next start restores.
  run([](harness& h) { EXPECT_GE(h.window("main")->geometry.width, 400); });
}

}  // namespace
