// The tray, the application menu's shortcuts and the launcher badge of the real drelk binary
// under Xvfb, inside the private session bus of tests/e2e/xvfb_run.sh. The test is the
// desktop: it runs a small StatusNotifierWatcher of its own, reads the tray's menu over the
// bus and clicks its items there, presses keys with xdotool and listens for the launcher
// badge's signal. A hosted-page double reports the page events it hears.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/e2e/drelk_child.h"
#include "tests/e2e/polling.h"
#include "tests/e2e/screen.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using json = nlohmann::json;
using test_support::tls_server;

using e2e::percent_decode;
using e2e::wait_until;

// The hosted-page double: it listens to the three menu events and reports each as
// GET /event?name=…&payload=…, reports /ready once listening, and runs the test's steps like
// the other end-to-end page (GET /next, then /report?id=…&ok=…&value=…).
const char* const PAGE = R"PAGE(<!doctype html>
<html><head><meta charset="utf-8"><title>drelk tray e2e</title></head>
<body style="margin:0;background:#3366cc">
<script>
(async function () {
  const get = (path) => fetch(path, { cache: 'no-store' });
  const shell = window.__SHELL__;
  await Promise.all(['desktop://shortcut', 'desktop://menu-action', 'desktop://navigate-thread'].map(
    (name) => shell.listen(name, (e) =>
      get('/event?name=' + encodeURIComponent(name) + '&payload=' +
          encodeURIComponent(JSON.stringify(e.payload))))));
  await get('/ready');
  let done = 0;
  for (;;) {
    try {
      const s = await (await get('/next')).json();
      if (s && typeof s.id === 'number' && s.id > done) {
        done = s.id;
        let ok, value;
        try { value = await shell.invoke(s.cmd, s.args); ok = true; }
        catch (e) { ok = false; value = String(e); }
        await get('/report?id=' + s.id + '&ok=' + (ok ? 1 : 0) + '&value=' +
                  encodeURIComponent(JSON.stringify(value === undefined ? null : value)));
      }
    } catch (e) {}
    await new Promise((r) => setTimeout(r, 100));
  }
})();
</script></body></html>
)PAGE";

// --- the desktop's side of the bus --------------------------------------------------

const char* const WATCHER_XML = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// One launcher-entry Update the bus carried.
struct launcher_update {
  // Set from the signal's first string argument; an absent argument leaves it empty.
  std::string app_uri;
  // Stays -1 when the Update's properties carry no "count" key, since g_variant_lookup writes
  // nothing on a miss.
  std::int64_t count = -1;
  // Stays false unless the properties hold a boolean "count-visible".
  bool visible = false;
};

// A watcher of the test's own that records the items registering with it, and a listener
// for launcher-entry updates; both served on a thread of their own.
class desktop_bus {
 public:
  // Opens a connection of its own to the session bus. The message-bus flag makes it say Hello and
  // get a unique name, which it needs before it can own the watcher name. Any failure is kept in
  // error_ and leaves loop_ null, so the destructor has no thread to stop.
  desktop_bus() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (address)
      bus_ = g_dbus_connection_new_for_address_sync(
          address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &err);
    g_free(address);
    if (!bus_) {
      // The message is copied into error_ before g_clear_error frees the GError.
      error_ = err ? err->message : "no session bus";
      g_clear_error(&err);
      return;
    }
    // A context of its own, so the bus callbacks run on the thread below and not on the test's
    // thread.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // The context is pushed as thread-default before anything is registered. GDBus runs method,
    // signal and name callbacks in the thread-default context that was current at registration, so
    // doing it in the other order would send them to the wrong thread.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
      // Static because the registration keeps the pointer. There is no set-property handler
      // because every property is read-only.
      static const GDBusInterfaceVTable vtable = {&desktop_bus::on_call, &desktop_bus::on_get, nullptr, {}};
      // Registration errors are not collected; a failure shows up only when no item ever
      // registers.
      g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      // Dropped right away because the registration keeps its own reference to the interface info.
      g_dbus_node_info_unref(info);
      // Null sender and path match Update signals from any name and any object.
      g_dbus_connection_signal_subscribe(bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                                         nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                         &desktop_bus::on_update, this, nullptr);
      // on_name runs only once the name is acquired. No name-lost handler is given, so a refusal
      // shows up only as the 30-second wait below timing out.
      owner_ = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                            G_BUS_NAME_OWNER_FLAGS_NONE, &desktop_bus::on_name, nullptr,
                                            this, nullptr);
      // Blocks until the destructor quits the loop; the name is then released on this same thread.
      g_main_loop_run(loop_);
      g_bus_unown_name(owner_);
      g_main_context_pop_thread_default(context_);
    });
    // The constructor returns only after the name is owned or the wait fails. The thread keeps
    // running in either case.
    wait_until([this] { return named_.load(); }, 30s);
    if (!named_) error_ = "cannot own org.kde.StatusNotifierWatcher";
  }

  // The quit is posted into the loop's own context so it runs on the bus thread. The thread is
  // joined before anything is unreferenced, so no callback still in flight can use this object
  // after it is freed.
  ~desktop_bus() {
    if (loop_) {
      g_main_context_invoke(context_, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      }, loop_);
      thread_.join();
      g_main_loop_unref(loop_);
      g_main_context_unref(context_);
    }
    // Released last, after the thread that served callbacks on it has ended.
    if (bus_) g_object_unref(bus_);
  }

  // Empty means the watcher name is owned and callbacks are being served.
  const std::string& error() const { return error_; }
  GDBusConnection* bus() const { return bus_; }

  // The first item that registered: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> item() {
    // The lock is needed because items_ is appended to on the bus thread.
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    return items_.front();
  }
  // Returns a copy taken under the lock, so the caller can read it while more updates arrive.
  std::vector<launcher_update> updates() {
    std::lock_guard lock(mu_);
    return updates_;
  }

 private:
  // Stores to the atomic on the bus thread; the constructor polls it from the test's thread.
  static void on_name(GDBusConnection*, const gchar*, gpointer p) {
    static_cast<desktop_bus*>(p)->named_ = true;
  }

  // Every method of the interface, RegisterStatusNotifierHost included, gets an empty reply. Only
  // item registrations are recorded.
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer p) {
    auto* self = static_cast<desktop_bus*>(p);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* arg = nullptr;
      // "&s" borrows the string from params without copying; it stays valid until the handler
      // returns.
      g_variant_get(params, "(&s)", &arg);
      // The argument is the item's object path (on the caller's name) or a bus name.
      std::string a = arg ? arg : "";
      std::lock_guard lock(self->mu_);
      // Example: an argument of "/item" sent from ":1.7" gives (":1.7", "/item"). An argument of
      // ":1.9" gives (":1.9", "/StatusNotifierItem"). An empty argument takes the second branch.
      if (!a.empty() && a[0] == '/') self->items_.push_back({sender, a});
      else self->items_.push_back({a, "/StatusNotifierItem"});
    }
    // A null value sends an empty reply, which matches the "s"-in, nothing-out signatures.
    g_dbus_method_invocation_return_value(inv, nullptr);
  }

  // Always reports that a host is registered and gives version 0. Any other property, including
  // RegisteredStatusNotifierItems, reads as an empty string array.
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  // The signal carries (s a{sv}). "@a{sv}" hands back a new reference to the dictionary, which is
  // why it is unreferenced below.
  static void on_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* params, gpointer p) {
    auto* self = static_cast<desktop_bus*>(p);
    launcher_update u;
    const gchar* uri = nullptr;
    GVariant* props = nullptr;
    g_variant_get(params, "(&s@a{sv})", &uri, &props);
    u.app_uri = uri ? uri : "";
    // "x" reads the count as int64, so a value such as 4294967295 comes through whole.
    g_variant_lookup(props, "count", "x", &u.count);
    gboolean visible = FALSE;
    g_variant_lookup(props, "count-visible", "b", &visible);
    u.visible = visible;
    g_variant_unref(props);
    // Only the append is done under the lock; the parsing above touches nothing shared.
    std::lock_guard lock(self->mu_);
    self->updates_.push_back(u);
  }

  // A private connection owned by this object and unreferenced in the destructor.
  GDBusConnection* bus_ = nullptr;
  // Non-null only once the connection has succeeded.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Name-ownership id, used only on the bus thread.
  guint owner_ = 0;
  // Written on the bus thread and polled from the test's thread.
  std::atomic<bool> named_{false};
  std::string error_;
  // Guards items_ and updates_.
  std::mutex mu_;
  // Pairs of (bus name, object path), kept in registration order.
  std::vector<std::pair<std::string, std::string>> items_;
  std::vector<launcher_update> updates_;
};

// One exported menu item: its bus id, label, type and the shell's item id.
struct bus_item {
  // The dbusmenu id that an Event call needs to click this item.
  int id = 0;
  // shell_id comes from the "x-drelk-id" property. A separator has an empty label and id.
  std::string label, type, shell_id;
  // True unless the item says otherwise; read_layout drops invisible items.
  bool visible = true;
};

// Gives "" when the key is missing; the borrowed string is copied before the dictionary can go.
std::string text_property(GVariant* props, const char* key) {
  const gchar* s = nullptr;
  return g_variant_lookup(props, key, "&s", &s) && s ? s : "";
}

// The top level of the menu the item exports, in order (invisible items left out).
std::vector<bus_item> read_layout(GDBusConnection* bus, const std::string& service, const std::string& path) {
  // Asks for the layout under root id 0, with depth -1 and no property filter, but only the
  // top-level children are read. A failed call or the 5-second timeout gives an empty list.
  std::vector<bus_item> items;
  GVariant* r = g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), "com.canonical.dbusmenu",
                                            "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return items;
  guint revision = 0;
  GVariant* root = nullptr;
  // The reply is (u (ia{sv}av)). The revision is read but not used.
  g_variant_get(r, "(u@(ia{sv}av))", &revision, &root);
  // The third field of the root node holds its children.
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child is boxed in a variant around its own (ia{sv}av) node.
    GVariant* child = g_variant_get_variant(boxed);
    bus_item it;
    GVariant* props = nullptr;
    // Passing nullptr for the av skips the child's own submenu.
    g_variant_get(child, "(i@a{sv}@av)", &it.id, &props, nullptr);
    it.label = text_property(props, "label");
    it.type = text_property(props, "type");
    it.shell_id = text_property(props, "x-drelk-id");
    gboolean visible = TRUE;
    if (g_variant_lookup(props, "visible", "b", &visible)) it.visible = visible;
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
    // The visibility is read first, then hidden items are left out of the result.
    if (it.visible) items.push_back(it);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(r);
  return items;
}

// "label|shell id" per item, "-" for a separator.
std::vector<std::string> summary(const std::vector<bus_item>& items) {
  // Example: {label "Open app", id "open"} gives "Open app|open". A separator gives "-" whatever
  // its label. An item with no id gives "Open app|".
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.type == "separator" ? "-" : i.label + "|" + i.shell_id);
  return out;
}

// Sends a dbusmenu "clicked" Event with int32 0 as data and timestamp 0. Returns true when the
// call got a reply; that does not show the item did anything.
bool click(GDBusConnection* bus, const std::string& service, const std::string& path, int id) {
  GVariant* r = g_dbus_connection_call_sync(
      bus, service.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (r) g_variant_unref(r);
  return r != nullptr;
}

// Reads a StatusNotifierItem property through org.freedesktop.DBus.Properties.Get, expecting a (v)
// reply. It gives the text of a string or object-path value (Menu is an object path) and "" for
// any other type or a failed call.
std::string item_property(GDBusConnection* bus, const std::string& service, const std::string& path,
                          const char* name) {
  GVariant* r = g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), "org.freedesktop.DBus.Properties",
                                            "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
                                            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return "";
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  std::string out = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)
                        ? g_variant_get_string(v, nullptr)
                        : "";
  g_variant_unref(v);
  g_variant_unref(r);
  return out;
}

class TrayE2e : public ::testing::Test {
 protected:
  // The watcher goes up before the app starts, so the app's tray item finds it when it registers.
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs an X display and a session bus: run under tests/e2e/xvfb_run.sh";
    desktop_ = std::make_unique<desktop_bus>();
    ASSERT_TRUE(desktop_->error().empty()) << desktop_->error();
    // The home is named by process id and test name, so parallel runs and separate tests never
    // share it; any leftover from an earlier run is removed first.
    home_ = fs::temp_directory_path() /
            ("drelk_tray_e2e." + std::to_string(getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    // /next starts at id 0, and the page runs a step only when its id is above the last one done
    // (0 at first), so the page stays idle until call() scripts a step.
    server_ = std::make_unique<tls_server>(test_support::test_cert("server.pem"),
                                           test_support::test_cert("server.key"));
    ASSERT_TRUE(server_->error().empty()) << server_->error();
    auto page = test_support::reply(200, PAGE);
    page.content_type = "text/html; charset=utf-8";
    server_->script("/", page);
    server_->script("/api/health", test_support::reply(200, "ok"));
    server_->script("/next", test_support::reply(200, "{\"id\":0}"));
    // These answer 204 with no body. The test reads their query strings back from
    // server_->targets().
    for (const char* p : {"/ready", "/event", "/report"}) server_->script(p, test_support::reply(204));

    // Passes the scripted server's port to the child in its environment.
    std::map<std::string, std::string> env = {
        {"DRELK_TEST_PROD_PORT", std::to_string(server_->port())}};
    app_ = std::make_unique<e2e::drelk_child>(home_, env);
    ASSERT_TRUE(app_->started());
    // The first item to register is the one the whole test talks to.
    ASSERT_TRUE(wait_until([&] { return desktop_->item().has_value(); }, 60s))
        << "the tray icon never registered with the watcher";
    std::tie(service_, item_path_) = *desktop_->item();
    // The Menu property names the object that serves the dbusmenu interface.
    menu_path_ = item_property(desktop_->bus(), service_, item_path_, "Menu");
    ASSERT_FALSE(menu_path_.empty()) << "the item has no menu";
    // Waits until the page's listeners are installed, so an event set off by a later click cannot
    // be missed.
    ASSERT_TRUE(wait_until([&] { return server_->requests_for("/ready") >= 1; }, 60s))
        << "the hosted page never started listening";
  }

  // The app is stopped first, while the server and the bus it talks to are still up. The home is
  // kept on failure so drelk.log can be read.
  void TearDown() override {
    app_.reset();
    server_.reset();
    desktop_.reset();
    if (!HasFailure()) {
      std::error_code ec;
      fs::remove_all(home_, ec);
    } else {
      std::fprintf(stderr, "kept for inspection (drelk.log): %s\n", home_.c_str());
    }
  }

  std::vector<bus_item> layout() { return read_layout(desktop_->bus(), service_, menu_path_); }

  // The layout once it reads `want` (it changes a moment after the command answers).
  std::vector<std::string> layout_becoming(const std::vector<std::string>& want) {
    std::vector<std::string> got;
    // got is reassigned on each poll, so on timeout the last layout read is returned and the
    // caller's EXPECT shows how it differs.
    wait_until([&] { return (got = summary(layout())) == want; }, 30s);
    return got;
  }

  // Reads the layout again on each click to find the bus id for this shell id, rather than reusing
  // an id from an earlier read.
  bool click_item(const std::string& shell_id) {
    for (const auto& i : layout())
      if (i.shell_id == shell_id) return click(desktop_->bus(), service_, menu_path_, i.id);
    ADD_FAILURE() << "no item " << shell_id << " in the tray menu";
    return false;
  }

  // The events the page reported, as "name payload".
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& t : server_->targets()) {
      if (t.rfind("/event?", 0) != 0) continue;
      auto name_at = t.find("name=") + 5, amp = t.find('&', name_at);
      auto payload_at = t.find("payload=") + 8;
      out.push_back(percent_decode(t.substr(name_at, amp - name_at)) + " " + percent_decode(t.substr(payload_at)));
    }
    return out;
  }

  // Each call scripts /next with a new id; the page polls it, invokes the command and reports. The
  // trailing "&" in the prefix keeps a report for id 12 from matching a wait for id 1. Gives
  // nullopt if no report comes within 20 seconds.
  std::optional<json> call(const std::string& cmd, json args) {
    int id = ++step_;
    server_->script("/next", test_support::reply(200, json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump()));
    std::string prefix = "/report?id=" + std::to_string(id) + "&";
    std::optional<json> got;
    wait_until([&] {
      for (const auto& t : server_->targets())
        if (t.rfind(prefix, 0) == 0) {
          auto ok_at = t.find("ok=") + 3;
          auto value_at = t.find("value=") + 6;
          // With exceptions off, bad JSON gives a discarded value instead of throwing.
          json v = json::parse(percent_decode(t.substr(value_at)), nullptr, false);
          // A command answering undefined or null comes back as JSON null, which the tests compare
          // with nullptr. A rejection is wrapped as {"rejected": message}.
          got = t[ok_at] == '1' ? v : json{{"rejected", v}};
          return true;
        }
      return false;
    }, 20s);
    return got;
  }

  std::unique_ptr<desktop_bus> desktop_;
  fs::path home_;
  std::unique_ptr<tls_server> server_;
  std::unique_ptr<e2e::drelk_child> app_;
  std::string service_, item_path_, menu_path_;
  // Counts the steps sent, so each /next id is larger than the last one the page ran.
  int step_ = 0;
};

TEST_F(TrayE2e, TheMenuOverTheBusListsThePageRowsAndItsItemsAct) {
  EXPECT_EQ(item_property(desktop_->bus(), service_, item_path_, "IconName"), "tray-icon-symbolic");
  // Before any sync, the menu holds only the two fixed items.
  EXPECT_EQ(layout_becoming({"Open app|open", "Close app|close"}),
            (std::vector<std::string>{"Open app|open", "Close app|close"}));

  // The entries come in object form, array form ([id, name, unread]) and an empty one. The rows
  // expected below show each form turned into a "thread:" item, with a bullet before an unread
  // name, then a separator and the fixed items.
  auto synced = call("sync_tray", {{"entries", json::parse(R"([
      {"teammateId": "t1", "name": "Ann", "unread": true},
      ["t&2", "Tom & Jerry", false],
      ["", "", false]])")}});
  ASSERT_TRUE(synced);
  EXPECT_EQ(*synced, nullptr);
  std::vector<std::string> rows = {"\u2022 Ann|thread:t1", "Tom & Jerry|thread:t&2", "|thread:", "-",
                                   "Open app|open", "Close app|close"};
  EXPECT_EQ(layout_becoming(rows), rows);

  // A row brings the window up and names its thread to the page.
  ASSERT_TRUE(click_item("thread:t1"));
  // The click on a thread row must show up as exactly one navigate-thread event carrying that id.
  EXPECT_TRUE(wait_until([&] { return events().size() >= 1; }, 30s));
  EXPECT_EQ(events(), (std::vector<std::string>{"desktop://navigate-thread {\"teammateId\":\"t1\"}"}));

  // Closing only hides the window; "Open app" brings it back and tells the page.
  unsigned long window = e2e::find_main_window();
  ASSERT_NE(window, 0u);
  int st = -1;
  // Runs the close-request helper on the window; status 0 only means the client message was sent.
  e2e::capture(std::string(CLOSE_REQUEST_PATH) + " " + std::to_string(window), &st);
  ASSERT_EQ(st, 0);
  // "IsUnMapped" here means the window was hidden and not destroyed, since the same id is mapped
  // again below.
  ASSERT_TRUE(wait_until([&] { return e2e::map_state(window) == "IsUnMapped"; }, 30s));
  ASSERT_TRUE(click_item("open"));
  EXPECT_TRUE(wait_until([&] { return e2e::map_state(window) == "IsViewable"; }, 30s));
  // The second event is the menu action reported by "Open app".
  EXPECT_TRUE(wait_until([&] { return events().size() >= 2; }, 30s));
  EXPECT_EQ(events().back(), "desktop://menu-action {\"action\":\"open\"}");

  // The row made from the empty entry still acts, and sends an empty teammateId.
  ASSERT_TRUE(click_item("thread:"));
  EXPECT_TRUE(wait_until([&] { return events().size() >= 3; }, 30s));
  EXPECT_EQ(events().back(), "desktop://navigate-thread {\"teammateId\":\"\"}");

  // "Close app" ends the process through the orderly exit, with status 0.
  ASSERT_TRUE(click_item("close"));
  // wait_exit gives the child's exit status, so 0 shows an orderly exit rather than a kill.
  EXPECT_EQ(app_->wait_exit(20s), 0);
}

TEST_F(TrayE2e, CtrlNReachesThePageOnceAndTheBadgeGoesOutOnTheBus) {
  unsigned long window = e2e::find_main_window();
  ASSERT_NE(window, 0u);
  // Focus follows the pointer without a window manager.
  e2e::capture("xdotool mousemove --window " + std::to_string(window) + " 400 300 2>&1");
  // --clearmodifiers releases any held modifier first, so only Ctrl+N is seen.
  e2e::capture("xdotool key --clearmodifiers ctrl+n 2>&1");
  EXPECT_TRUE(wait_until([&] { return !events().empty(); }, 30s)) << "Ctrl+N never reached the page";
  // Waits one second so that a duplicate event would have arrived before the exact comparison
  // below.
  std::this_thread::sleep_for(1s);  // a second event would have come by now
  EXPECT_EQ(events(), (std::vector<std::string>{"desktop://shortcut {\"action\":\"new-file\"}"}));

  // Count 0 must send an Update with the badge hidden. 4294967295 (2^32 - 1) must arrive unchanged
  // as an int64.
  struct { const char* count; std::int64_t shown; bool visible; } cases[] = {
      {"3", 3, true}, {"0", 0, false}, {"4294967295", 4294967295, true}};
  for (auto& c : cases) {
    // The size taken before the call means only an Update sent after this command counts.
    std::size_t before = desktop_->updates().size();
    auto a = call("set_dock_badge", json::parse(std::string("{\"count\":") + c.count + "}"));
    ASSERT_TRUE(a) << c.count;
    EXPECT_EQ(*a, nullptr) << c.count;
    ASSERT_TRUE(wait_until([&] { return desktop_->updates().size() > before; }, 30s))
        << "no Update signal for " << c.count;
    auto u = desktop_->updates().back();
    EXPECT_EQ(u.app_uri, "application://drelk.desktop");
    EXPECT_EQ(u.count, c.shown) << c.count;
    EXPECT_EQ(u.visible, c.visible) << c.count;
  }
}

}  // namespace
