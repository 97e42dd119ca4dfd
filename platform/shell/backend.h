#pragma once
// What a backend (GTK, headless) gives the shell core. The core owns the application's
// logic (command authority, bridge, page events, facilities, hooks); a backend owns the
// event loop and the native windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/context.h"
#include "platform/shell/menu.h"
#include "platform/shell/shell.h"
#include "platform/shell/status.h"
#include "platform/shell/tray.h"

namespace webshell {

// A bridge call from a page, as the backend receives it.
struct page_message {
  std::string command;
  std::variant<json, std::vector<std::uint8_t>> payload;
  std::string page_url;  // the page's current URL, read by the backend at message time
  // See invoke_call::wide_integers.
  std::vector<std::pair<std::string, std::string>> wide_integers;
  // Answers the page exactly once (invoke_call::respond).
  std::shared_ptr<call_reply> reply;
};

// What a native window reports to the core. Called on the main thread.
struct window_sink {
  std::function<void(window_event&)> on_event;
  std::function<void(page_message)> on_message;
  // Asked before every navigation of the page, new-window requests included.
  std::function<bool(const std::string& url)> on_navigation;
  // A new document was committed: page-side listeners are gone.
  std::function<void()> on_page_load;
};

// Scripts injected into every page's top frame, at document start, in this order.
struct page_setup {
  std::vector<std::string> scripts;
};

// A display's monitor, in physical pixels.
struct monitor_info {
  std::string name;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  int work_x = 0, work_y = 0;
  unsigned work_width = 0, work_height = 0;
  double scale_factor = 1;
};

// What the window queries of the page read, in physical pixels.
struct window_facts {
  int inner_x = 0, inner_y = 0, outer_x = 0, outer_y = 0;
  unsigned inner_width = 0, inner_height = 0, outer_width = 0, outer_height = 0;
  double scale_factor = 1;
  bool focused = false, maximized = false, minimized = false, fullscreen = false;
  bool visible = false, decorated = true, resizable = true, maximizable = true;
  bool minimizable = true, closable = true, always_on_top = false, enabled = true;
  std::string title;
  bool dark = false;  // the theme the window is drawn with
  std::vector<monitor_info> monitors;
  std::optional<std::size_t> current_monitor, primary_monitor;  // into monitors
  std::optional<std::pair<int, int>> cursor;  // on the desktop
};

// One native window with its webview. Called on the main thread only.
class native_window {
 public:
  virtual ~native_window() = default;
  virtual status show() = 0;
  virtual status hide() = 0;
  virtual status minimize() = 0;
  virtual status focus() = 0;
  virtual status navigate(const std::string& url) = 0;
  virtual status eval(const std::string& script) = 0;
  virtual status start_dragging() = 0;
  virtual bool is_visible() const = 0;
  virtual std::string url() const = 0;
  // Geometry for window-state persistence; a backend without it says so.
  virtual result<window_geometry> geometry() const {
    return result<window_geometry>::failure("this backend does not report window geometry");
  }
  virtual result<std::vector<monitor_area>> monitors() const {
    return result<std::vector<monitor_area>>::failure("this backend does not report monitors");
  }
  virtual status set_geometry(const window_geometry&, unsigned /*fields*/) {
    return status::failure("this backend cannot place windows");
  }
  // The facilities have seen the new window (a restored place and size may be set): a
  // window configured visible that the backend held back is shown now, so it first
  // appears where it belongs.
  virtual void creation_done() {}
  // Delivers an application-wide event to a page-side listener.
  virtual void deliver_event(std::uint64_t handler, const std::string& event,
                             const json& payload, std::uint64_t listener_id) = 0;
  virtual void destroy() = 0;
  // Calls fn (on the main thread) once the window has drawn its first frame, or at once when
  // it is not shown or has drawn already.
  virtual void after_first_frame(std::function<void()> fn) { fn(); }
  virtual result<window_facts> facts() const {
    return failure("this backend has no window queries");
  }
  virtual status toggle_maximize() { return status::failure("this backend cannot maximize"); }
};

// A tray icon of the platform. Called on the main thread only.
class native_tray {
 public:
  virtual ~native_tray() = default;
  // Replaces the whole menu; on failure the previous one stays.
  virtual status set_menu(const menu& m) = 0;
};

// An embedded asset, ready to serve.
struct served_asset {
  std::vector<std::uint8_t> body;
  std::string mime;
};
using asset_resolver = std::function<std::optional<served_asset>(const std::string& path)>;

class backend {
 public:
  virtual ~backend() = default;
  // Prepares the backend for a context (asset origin, scripts); called once by build().
  virtual status prepare(const context& ctx, asset_resolver assets) = 0;
  // Runs the event loop on the calling thread; `ready` runs once on the loop. Gives the exit
  // status once the loop has ended.
  virtual int run(std::function<void()> ready) = 0;
  // Ends the loop with the status after the current event. Any thread.
  virtual void request_exit(int code) = 0;
  // Posts a task to the loop; false when the loop no longer takes tasks. Any thread.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // The facilities' names in registration order, once the application is built.
  virtual void facilities_registered(const std::vector<std::string>& /*names*/) {}
  virtual result<std::unique_ptr<native_window>> create_window(const window_config& cfg,
                                                                const std::string& start_url,
                                                                const page_setup& setup,
                                                                window_sink sink) = 0;

  // The application menu, tray icons and the launcher badge; main thread only. A backend
  // without them refuses.
  virtual status set_app_menu(const menu&) { return failure("this shell has no application menu"); }
  virtual result<std::unique_ptr<native_tray>> create_tray(const tray_config&) {
    return failure("this shell has no tray");
  }
  // The count on the launcher entry of the desktop entry (e.g. "drelk.desktop"); none
  // removes it.
  virtual status set_badge_count(const std::string& /*desktop_entry*/,
                                 std::optional<std::uint64_t> /*count*/) {
    return failure("this shell has no launcher badge");
  }

  // Where the backend reports run events of its own (reopen, exit requested, exit); set by
  // the core before run(). Called on the main thread.
  void set_run_event_sink(std::function<void(run_event)> sink) { run_event_sink_ = std::move(sink); }
  // Where the backend reports clicks on custom menu items (application and tray menus); set
  // by the core before run(). Called on the main thread.
  void set_menu_event_sink(std::function<void(const std::string& id)> sink) {
    menu_event_sink_ = std::move(sink);
  }

 protected:
  void report_run_event(run_event e) {
    if (run_event_sink_) run_event_sink_(e);
  }
  void report_menu_event(const std::string& id) {
    if (menu_event_sink_) menu_event_sink_(id);
  }

 private:
  std::function<void(run_event)> run_event_sink_;
  std::function<void(const std::string&)> menu_event_sink_;
};

// The backend this program was linked with (one of the backend libraries defines it).
std::shared_ptr<backend> make_default_backend();

}  // namespace webshell
