// Reveal in folder through a private session bus: a test double of the file manager's
// FileManager1 interface records what it was asked to show; without it the folder is
// opened through a stand-in launcher.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/facilities/opener.h"
#include "tests/facilities/facility_app.h"
#include "tests/support/env_guard.h"
#include "tests/system/fake_tools.h"

using namespace facility_test;

namespace {

// A dbus-daemon of the test's own, with no services to activate.
class private_bus {
 public:
  // Writes a session-bus config that listens on a unix socket directory inside the test's temp dir
  // and whose policy lets any client send, eavesdrop and own any name, so the double can take the
  // FileManager1 name without a service file.
  explicit private_bus(const temp_dir& dir) {
    write_file(dir / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" + dir.path() + "</listen>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // With --fork the daemon detaches and this command returns; both --print options write to
    // stdout, and the code reads the address from the first line and the pid from the second.
    std::string cmd = "dbus-daemon --config-file='" + (dir / "bus.conf") +
                      "' --fork --print-address=1 --print-pid=1";
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    // If popen fails or nothing is printed, address_ stays empty and SetUp stops the test with
    // "dbus-daemon did not start".
    if (p && fgets(line, sizeof line, p)) address_ = line;
    if (p && fgets(line, sizeof line, p)) pid_ = std::atoi(line);
    if (p) pclose(p);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  // The pid_ > 0 guard matters because kill(0, SIGTERM) would signal the whole process group, the
  // test runner included.
  ~private_bus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int pid_ = 0;
};

// The file manager's double: owns org.freedesktop.FileManager1 on the bus and records the
// URIs of every ShowItems call.
class file_manager_double {
 public:
  // Blocks until serve sets ready_, so the object is registered and the name requested before the
  // test calls reveal; ready_ is set even when the connection fails, so this never waits forever.
  explicit file_manager_double(const std::string& address) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return ready_; });
  }
  ~file_manager_double() {
    // A flag and a wake-up rather than g_main_loop_quit, which is lost when it comes before
    // the loop runs.
    stop_ = true;
    // Wakes the blocking iteration so the loop sees stop_; the context is unreffed only after
    // join, because the serve thread uses it until it returns.
    g_main_context_wakeup(ctx_);
    thread_.join();
    g_main_context_unref(ctx_);
  }
  // Gives a copy taken under mu_, since the method handler appends to calls_ on the serve thread.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void serve(const std::string& address) {
    // ctx_ is made at member initialisation, before the constructor body starts this thread;
    // making it the thread default ties the connection's dispatch to the loop run on this thread
    // below.
    GMainContext* ctx = ctx_;
    g_main_context_push_thread_default(ctx);
    GError* error = nullptr;
    // These flags make GDBus authenticate and say Hello to the bus itself; on failure bus is null,
    // error is set and freed at the end, and the loop still runs so the destructor can stop it.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    static const char xml[] =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
        "<arg type='s' name='startup_id' direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The handler unpacks the URI array as an iterator and borrows the startup id, which it
    // ignores; the URIs are appended under mu_ and the call is answered with an empty reply.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
          auto* me = static_cast<file_manager_double*>(self);
          GVariantIter* it = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(params, "(as&s)", &it, &startup);
          const gchar* uri = nullptr;
          {
            std::lock_guard lock(me->mu_);
            while (g_variant_iter_next(it, "&s", &uri)) me->calls_.push_back(uri);
          }
          g_variant_iter_free(it);
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr, nullptr, {}};
    if (bus) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                        info->interfaces[0], &vtable, this, nullptr, nullptr);
      // The RequestName reply is only freed; the tests see whether the name was owned through the
      // calls they expect.
      GVariant* r = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    {
      std::lock_guard lock(mu_);
      // Set under mu_ and notified after the lock is dropped, matching the predicate wait in the
      // constructor.
      ready_ = true;
    }
    cv_.notify_all();
    while (!stop_) g_main_context_iteration(ctx, TRUE);
    if (bus) g_object_unref(bus);
    g_dbus_node_info_unref(info);
    if (error) g_error_free(error);
    g_main_context_pop_thread_default(ctx);
  }

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  // Created here so it exists before the serve thread reads it; the destructor unrefs it after
  // join.
  GMainContext* ctx_ = g_main_context_new();
  std::atomic<bool> stop_{false};
  std::vector<std::string> calls_;
};

// The only command the test context allows the page to invoke.
const std::vector<std::string> COMMANDS = {"plugin:opener|reveal_item_in_dir"};

class Reveal : public ::testing::Test {
 protected:
  // Points the facility at the private bus and replaces the folder launcher with a fake tool whose
  // calls record which folders were opened.
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    std::filesystem::create_directories(dir / "my docs");
    write_file(dir / "my docs/report 1.txt", "x");
    opener::set_launcher_for_testing(launcher.argv());
  }
  // Resets the launcher so a later test does not inherit the fake.
  void TearDown() override { opener::set_launcher_for_testing({}); }

  // Gives json true on success or the error text; run_facilities must return an empty string,
  // meaning the facility was built and the script ran.
  json reveal(const std::string& path) {
    json out;
    EXPECT_EQ(run_facilities({opener::make_facility()}, test_context(COMMANDS), [&](harness& h) {
      auto a = h.invoke("main", "plugin:opener|reveal_item_in_dir", {{"path", path}});
      out = a.ok ? json(true) : json(a.error());
    }), "");
    return out;
  }

  temp_dir dir;
  // Declared after dir so the temp directory exists when the bus writes its config there.
  private_bus bus{dir};
  test_support::env_guard env;
  system_test::fake_tool launcher{0};
};

TEST_F(Reveal, TheFileManagerIsAskedToShowTheItem) {
  file_manager_double fm(bus.address());
  EXPECT_EQ(reveal(dir / "my docs/report 1.txt"), json(true));
  // Spaces become %20 in the file URI sent to the file manager, and the launcher stays unused.
  EXPECT_EQ(fm.calls(), std::vector<std::string>{"file://" + dir.path() + "/my%20docs/report%201.txt"});
  EXPECT_TRUE(launcher.calls().empty());
}

// No double owns the FileManager1 name here, so the facility opens the item's parent folder
// through the launcher instead.
TEST_F(Reveal, WithoutAFileManagerTheFolderIsOpened) {
  EXPECT_EQ(reveal(dir / "my docs/report 1.txt"), json(true));
  EXPECT_EQ(launcher.calls(), std::vector<std::string>{"file://" + dir.path() + "/my%20docs"});
}

TEST_F(Reveal, PathsThatCannotBeRevealedAreClearErrors) {
  file_manager_double fm(bus.address());
  // A path below a regular file is reported as missing, the same as a path that does not exist.
  struct { const char* name; std::string path; std::string error; } cases[] = {
      {"missing", dir / "nothing here", "path does not exist: " + (dir / "nothing here")},
      {"below a file", dir / "my docs/report 1.txt/x",
       "path does not exist: " + (dir / "my docs/report 1.txt/x")},
      {"relative", "my docs", "the path is not absolute: my docs"},
      {"empty", "", "the path is empty"},
  };
  for (auto& c : cases) EXPECT_EQ(reveal(c.path), json(c.error)) << c.name;
  // None of the refused paths reaches the file manager or the launcher.
  EXPECT_TRUE(fm.calls().empty());
  EXPECT_TRUE(launcher.calls().empty());
}

}  // namespace
