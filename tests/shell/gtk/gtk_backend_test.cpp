// The GTK backend's loop contract (needs an X display: run under tests/e2e/xvfb_run.sh),
// its asset URLs and the JS strings of the bridge's answers (need none).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/gtk/answer_strings.h"
#include "platform/shell/gtk/asset_scheme.h"
#include "platform/shell/gtk/gtk_backend.h"

namespace webshell::gtk {
namespace {

TEST(AssetPath, NamesTheAssetOfALocalhostUrl) {
  struct row {
    const char* url;
    std::optional<std::string> path;
  };
  const row rows[] = {
      {"app://localhost/offline.html", "/offline.html"},
      {"app://localhost/offline.html?unreachable=1#top", "/offline.html"},
      {"app://LOCALHOST/a/b.css", "/a/b.css"},
      {"app://localhost", "/"},
      {"app://localhost/", "/"},
      {"app://localhost/a%20b.html", "/a b.html"},
      {"app://localhost:8080/offline.html", std::nullopt},
      {"app://evil.example/offline.html", std::nullopt},
      {"app:offline.html", std::nullopt},
      {"app://local host/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(asset_path_of(r.url), r.path);
  }
  EXPECT_EQ(asset_path_of(nullptr), std::nullopt);
}

// Whatever came before, an answer's string is of the asking context and holds exactly the
// text; the text just answered in the same context answers again with the same string.
TEST(AnswerStrings, EveryTextGetsAStringOfItsOwnContext) {
  gobject_ptr<JSCContext> a(jsc_context_new()), b(jsc_context_new());
  struct row {
    JSCContext* js;
    const char* text;
  };
  const row rows[] = {
      {a.get(), "null"},  {a.get(), "null"},      {a.get(), "nul"},     {a.get(), "null "},
      {b.get(), "null"},  {a.get(), "null"},      {a.get(), "{\"x\":1}"}, {a.get(), "1"},
      {a.get(), "2"},     {a.get(), "3"},         {a.get(), "4"},       {a.get(), "null"},
      {b.get(), "null"},  {a.get(), ""},          {a.get(), "\"\xc3\xa9\""}, {a.get(), "\"\\u00e9\""},
      {b.get(), "[1,2]"}, {a.get(), "[1,2]"},     {b.get(), "[1,2]"},   {a.get(), "null"},
  };
  answer_strings answers;
  const row* last = nullptr;
  JSCValue* last_value = nullptr;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    JSCValue* v = answers.get(r.js, r.text);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(jsc_value_is_string(v));
    EXPECT_EQ(jsc_value_get_context(v), r.js);
    gchar* held = jsc_value_to_string(v);
    EXPECT_EQ(std::string(held), r.text);
    g_free(held);
    if (last && last->js == r.js && std::string(last->text) == r.text) EXPECT_EQ(v, last_value);
    last = &r;
    last_value = v;
  }
}

class GtkLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(be->prepare(ctx, {}).ok());
  }
  context ctx;
  std::shared_ptr<gtk_backend> be = std::make_shared<gtk_backend>();
};

TEST_F(GtkLoop, PostedTasksRunOnTheLoopThreadInOrderUntilExit) {
  constexpr int threads = 4, per_thread = 500;
  std::vector<std::vector<int>> seen(threads);
  std::atomic<int> off_thread{0};
  bool ready_first = false;
  std::vector<std::thread> posters;
  int code = be->run([&] {
    ready_first = std::all_of(seen.begin(), seen.end(), [](auto& v) { return v.empty(); });
    EXPECT_TRUE(be->on_main_thread());
    for (int t = 0; t < threads; ++t)
      posters.emplace_back([&, t] {
        EXPECT_FALSE(be->on_main_thread());
        for (int i = 0; i < per_thread; ++i)
          ASSERT_TRUE(be->post([&, t, i] {
            if (!be->on_main_thread()) ++off_thread;
            seen[t].push_back(i);
            if (t == 0 && i == per_thread - 1) {
              // Once every poster is done, exit is asked from yet another thread: it must
              // come after every task posted before it.
              std::thread([&] {
                for (auto& p : posters)
                  if (p.get_id() != std::this_thread::get_id() && p.joinable()) p.join();
                be->request_exit(7);
              }).detach();
            }
          }));
      });
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ready_first);
  EXPECT_EQ(off_thread, 0);
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(per_thread)) << "thread " << t;
    for (int i = 0; i < per_thread; ++i) ASSERT_EQ(seen[t][i], i);
  }
  // The loop has ended: nothing more is taken.
  EXPECT_FALSE(be->post([] {}));
}

TEST_F(GtkLoop, TheFirstExitRequestDecidesAndOneBeforeRunSkipsTheLoop) {
  be->request_exit(3);
  be->request_exit(4);
  bool ran = false;
  EXPECT_EQ(be->run([&] { ran = true; }), 3);
  EXPECT_FALSE(ran);
}

TEST_F(GtkLoop, AnExitInsideATaskEndsTheLoopAfterIt) {
  int after = 0;
  int code = be->run([&] {
    be->request_exit(101);
    ++after;  // the current task still finishes
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace webshell::gtk
