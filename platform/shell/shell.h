#pragma once
// The webview application shell: a builder of facilities and hooks, the running
// application's handle, its windows, page events and the command bridge. Backends (GTK and
// headless) sit behind platform/shell/backend.h; this header knows nothing of either.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/context.h"
#include "platform/shell/menu.h"
#include "platform/shell/status.h"
#include "platform/shell/tray.h"

namespace webshell {

using json = nlohmann::json;

// The application's own asset origin: the embedded assets are served under it.
inline constexpr std::string_view asset_scheme = "app";
inline constexpr std::string_view asset_origin = "app://localhost";

class app_state;
class window_state;
class backend;
class app_handle;

// Where a window is and how it is shown, in screen pixels (outer frame position, inner
// size). What a window-state store keeps.
struct window_geometry {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorated = true;
};

// The work area of one monitor, in screen pixels.
struct monitor_area {
  int x = 0, y = 0, width = 0, height = 0;
};

// A window of the running application. Copies refer to the same window; operations on a
// window that is gone fail with a display text. From a thread other than the main thread,
// operations are posted to the main thread and succeed once posted.
class window {
 public:
  window() = default;
  explicit window(std::shared_ptr<window_state> s) : s_(std::move(s)) {}

  const std::string& label() const;
  status show() const;
  status hide() const;
  status minimize() const;
  status set_focus() const;
  status navigate(std::string_view url) const;
  status eval(std::string_view script) const;
  status start_dragging() const;
  // The application's badge on its launcher entry: a count, or none (or 0) to remove it.
  status set_badge_count(std::optional<std::uint64_t> count) const;
  bool is_visible() const;
  // The window's geometry and the monitors it can be shown on. From another thread the
  // read runs on the main thread and waits for it.
  result<window_geometry> geometry() const;
  result<std::vector<monitor_area>> monitors() const;
  // Moves, sizes and shows the window as given, or only the parts `fields` names
  // (window_geometry_fields).
  status set_geometry(const window_geometry& g, unsigned fields) const;
  // The page's current URL.
  std::string url() const;
  // The application the window belongs to.
  app_handle app() const;

  explicit operator bool() const { return static_cast<bool>(s_); }
  const std::shared_ptr<window_state>& state() const { return s_; }

 private:
  std::shared_ptr<window_state> s_;
};

// Events of one window, as the window-event hook sees them.
class window_event {
 public:
  // state_changed: maximized, fullscreen, minimized or shown/hidden.
  enum class kind { close_requested, focused, unfocused, moved, resized, destroyed, state_changed };
  explicit window_event(kind k) : kind_(k) {}
  kind type() const { return kind_; }
  // Only meaningful for close_requested: the window stays open.
  void prevent_close() { prevented_ = true; }
  bool close_prevented() const { return prevented_; }

 private:
  kind kind_;
  bool prevented_ = false;
};

enum class run_event { ready, reopen, exit_requested, exit };

using listener_id = std::uint64_t;

// The running application. Cheap to copy; every copy refers to the same application.
class app_handle {
 public:
  app_handle() = default;
  explicit app_handle(std::shared_ptr<app_state> s) : s_(std::move(s)) {}

  std::optional<window> get_window(std::string_view label) const;
  // Application-wide event: reaches every page that listens and every native listener.
  status emit(std::string_view event, const json& payload) const;
  listener_id listen(std::string_view event, std::function<void(const json&)> fn) const;
  void unlisten(listener_id id) const;
  // Menu events of the application menu and of every tray menu, with the clicked item's id,
  // on the main thread, to each listener in the order of registration.
  void on_menu_event(std::function<void(const app_handle&, const std::string& id)> fn) const;
  // Delivers a menu event to the listeners (backends call this for clicks).
  void dispatch_menu_event(const std::string& id) const;
  // Makes the menu the application's menu; the one it replaces is discarded.
  status set_menu(menu m) const;
  // The tray icon registered under the id.
  std::optional<tray_icon> tray_by_id(std::string_view id) const;
  // Ends the event loop with the status; when the loop cannot take the request the process
  // ends at once with it.
  void exit(int code) const;
  // Ends the event loop as exit(0) does; once every facility's exit step has run and the
  // windows are gone, the same executable (as installed now) starts again with the same
  // arguments in place of this process. Descriptors are not inherited by the new image.
  void restart() const;
  // Runs the task on the main thread between other events; fails when the loop is gone.
  status post(std::function<void()> task) const;
  const package_info& package() const;
  const context& config() const;
  bool on_main_thread() const;

  const std::shared_ptr<app_state>& state() const { return s_; }

 private:
  std::shared_ptr<app_state> s_;
};

// Where a call's one answer goes, set by the backend. Copies of a call share it, so the
// first answer any of them gives wins; later ones are dropped.
class call_reply {
 public:
  virtual ~call_reply() = default;
  // Takes the call's one answer: true the first time only. Any thread.
  bool claim() { return !answered_.exchange(true, std::memory_order_acq_rel); }
  bool answered() const { return answered_.load(std::memory_order_acquire); }
  // Once claimed: ok=true resolves with value; ok=false rejects with value (a JSON string).
  virtual void send(bool ok, const json& value) = 0;
  // Once claimed: resolves with ready JSON text. A backend that holds values reads it back.
  virtual void send_json_text(std::string json_text) {
    json v = json::parse(json_text, nullptr, false);
    if (v.is_discarded()) return send(false, "the command answered with invalid JSON");
    send(true, v);
  }

 private:
  std::atomic<bool> answered_{false};
};

// A page's command, as the command handler receives it.
struct invoke_call {
  std::string command;
  // Named arguments as a JSON value (normally an object), or raw bytes.
  std::variant<json, std::vector<std::uint8_t>> payload;
  window caller;
  std::string webview_label;
  std::string page_url;
  // Members of an object payload written as whole numbers too wide for 64 bits, which the
  // JSON value can only hold as floating point: each member's key and the number as written.
  std::vector<std::pair<std::string, std::string>> wide_integers;

  // Answers the call; the first answer wins, later ones are ignored.
  void resolve(json value);
  // Resolves with a value the command already holds as JSON text (one value, valid JSON, as
  // to_json_text writes it): it reaches the page without being built and written again.
  void resolve_json_text(std::string json_text);
  void reject(std::string text);
  bool answered() const;

  // Set by the bridge.
  std::shared_ptr<call_reply> respond;
  // Whether a call that has nobody to answer to was answered.
  bool answered_without_reply = false;
};

// The handler gives true when it answered the call, false when the name is not its own.
using invoke_handler = std::function<bool(invoke_call&)>;
using setup_hook = std::function<status(app_handle&)>;
using window_event_hook = std::function<void(window&, window_event&)>;
using run_event_hook = std::function<void(app_handle&, run_event)>;

// A target that a page is about to navigate to, already parsed.
struct navigation_target {
  std::string href;
  std::string scheme;
  std::string host;  // empty when the URL has none
  std::string path;
};

// A plug-in of the shell: an optional navigation hook, scripts for every page, and its
// own commands ("plugin:<name>|<command>").
struct facility {
  std::string name;
  // Answers whether the window may navigate to the target.
  std::function<bool(window&, const navigation_target&)> on_navigation;
  std::vector<std::string> page_scripts;
  std::function<bool(const std::string& command, invoke_call&)> on_command;
  std::function<void(app_handle&)> on_setup;
  // Reads the facility's settings (its entry of the context's facility settings, through
  // the readers of context.h) while the application is built; a failure fails the build.
  std::function<status(const context& ctx)> configure;
  // A window was created (its first page may still be loading).
  std::function<void(window&)> on_window_created;
  // Every event of every window, before the application's window-event hook.
  std::function<void(window&, window_event&)> on_window_event;
  // Once the event loop has ended, with the windows still there; in reverse order of
  // registration, so later facilities (which may build on earlier ones) go first.
  std::function<void(app_handle&)> on_exit;
};

// Parts of window_geometry that set_geometry applies.
namespace window_geometry_fields {
inline constexpr unsigned size = 1, position = 2, maximized = 4, visible = 8, decorations = 16,
                          fullscreen = 32, all = 63;
}

class app;

class builder {
 public:
  // A builder with the default settings, on the backend this program was linked with.
  static builder default_builder();
  explicit builder(std::shared_ptr<backend> b);

  builder& add_facility(facility f);
  builder& on_invoke(invoke_handler h);
  builder& on_setup(setup_hook h);
  builder& on_window_event(window_event_hook h);

  // Consumes the builder.
  result<app> build(context ctx);

 private:
  std::shared_ptr<backend> backend_;
  std::vector<facility> facilities_;
  invoke_handler invoke_;
  setup_hook setup_;
  window_event_hook window_event_;
};

class app {
 public:
  explicit app(std::shared_ptr<app_state> s) : s_(std::move(s)) {}
  app_handle handle() const { return app_handle(s_); }
  // Runs the event loop on the calling (main) thread until the application exits; gives the
  // exit status. Creates the configured windows when ready, then runs the setup hook; a
  // setup failure is fatal ("Failed to setup app: ...", status 101).
  int run(run_event_hook hook);

 private:
  std::shared_ptr<app_state> s_;
};

// The shell's own version, as the page's "plugin:app|shell_version" reads it.
inline constexpr std::string_view shell_version = "1.0.0";

// Serialises a JSON value compactly.
std::string to_json_text(const json& v);

}  // namespace webshell
