#pragma once
// The in-memory backend: windows, pages, page events and run events as inspectable state,
// and scripted pages that call commands from a given URL. The system's tests drive the
// application through it on the loop thread.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/backend.h"

namespace webshell::headless {

// What a scripted page received for one command.
struct answer {
  bool answered = false;
  bool ok = false;
  json value;  // the resolved value, or the rejection (a JSON string)
  // The rejection text, or "" when resolved.
  std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

struct delivered_event {
  std::string event;
  json payload;
  bool window_visible = false;  // whether the window was shown when the page heard it
};

// One window as the tests see it.
struct window_record {
  std::string label;
  window_config config;
  std::string url;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool destroyed = false;
  std::vector<std::string> navigations;  // every URL the window loaded, in order
  std::vector<std::string> scripts;      // every script evaluated in the page
  std::vector<std::string> page_scripts; // scripts injected into every page
  std::vector<delivered_event> events;   // page events the current page listened to
  std::map<std::string, std::string> fail_next;  // operation name -> failure text, once
  int show_calls = 0, focus_calls = 0, hide_calls = 0, minimize_calls = 0;
  // Size, position and shown state; visibility is `visible` above.
  window_geometry geometry;
  window_sink sink;
};

// A tray icon as the tests see it.
struct tray_record {
  tray_config config;
  std::optional<webshell::menu> menu;  // none until the first menu is set
  int set_menu_calls = 0;
};

class harness;

class backend : public webshell::backend {
 public:
  status prepare(const context& ctx, asset_resolver assets) override;
  int run(std::function<void()> ready) override;
  void request_exit(int code) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  void facilities_registered(const std::vector<std::string>& names) override;
  result<std::unique_ptr<native_window>> create_window(const window_config& cfg,
                                                        const std::string& start_url,
                                                        const page_setup& setup,
                                                        window_sink sink) override;

  status set_app_menu(const menu& m) override;
  result<std::unique_ptr<native_tray>> create_tray(const tray_config& cfg) override;
  status set_badge_count(const std::string& desktop_entry,
                         std::optional<std::uint64_t> count) override;

  // The application menu as last set.
  std::optional<menu> app_menu;
  std::map<std::string, std::shared_ptr<tray_record>> trays;
  // The launcher badge: none when removed or never set.
  std::optional<std::uint64_t> badge;
  std::string badge_entry;
  int badge_calls = 0;
  // Makes the next call of an operation ("set_app_menu", "create_tray", "tray_set_menu",
  // "set_badge_count") fail with the text, once.
  std::map<std::string, std::string> fail_next;

  // The test's script, run on the loop once the application is ready (after the setup
  // hook). When it returns and nobody asked to exit, the loop ends with status 0.
  std::function<void(harness&)> script;
  // Makes window creation fail with this text.
  std::optional<std::string> fail_window_creation;

  std::map<std::string, std::shared_ptr<window_record>> windows;
  // The facilities in the order the application registered them.
  std::vector<std::string> registered_facilities;
  // The monitors windows are placed on.
  std::vector<monitor_area> monitors{{0, 0, 1920, 1080}};
  asset_resolver assets;

 private:
  friend class harness;
  bool run_one(std::chrono::steady_clock::time_point deadline);

  struct impl;
  std::shared_ptr<impl> impl_ = make_impl();
  static std::shared_ptr<impl> make_impl();
};

// The test's view of the running application; valid inside backend::script.
class harness {
 public:
  explicit harness(backend& b) : b_(b) {}

  window_record* window(const std::string& label);
  // The page of the window calls a command, as the bridge delivers it. The URL is the
  // page's current URL unless given.
  answer invoke(const std::string& label, const std::string& command, json payload = json::object(),
                std::optional<std::string> page_url = std::nullopt);
  // invoke(), then runs the loop until the call is answered (a command that answers from
  // another thread) or the time is up.
  answer invoke_wait(const std::string& label, const std::string& command, json payload,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  answer invoke_bytes(const std::string& label, const std::string& command,
                      std::vector<std::uint8_t> bytes,
                      std::optional<std::string> page_url = std::nullopt);
  // The page listens to an application-wide event; deliveries land in window_record::events.
  answer listen(const std::string& label, const std::string& event);
  // The page starts a navigation (a link click); gives whether the window navigated.
  bool page_navigate(const std::string& label, const std::string& url);
  // The user asks to close the window; gives whether it closed.
  bool request_close(const std::string& label);
  void raise_run_event(run_event e);
  // The user moves, sizes or maximises the window; the window reports what changed.
  void change_window(const std::string& label, const window_geometry& g);
  // The user chooses an enabled custom item of the application menu, or of a tray icon's
  // menu; false when there is no such item.
  bool click_app_menu(const std::string& id);
  bool click_tray_item(const std::string& tray_id, const std::string& id);
  // The user presses a key combination in the shortcut notation while a window has focus:
  // the enabled custom item of the application menu with that shortcut is chosen. False
  // when none has it.
  bool press_shortcut(const std::string& keys);
  // A menu event with any id, as the shell delivers a click.
  void menu_event(const std::string& id);
  // The backend's recorded state (menus, trays, badge, failures to inject).
  backend& shell() { return b_; }
  // Runs posted tasks until pred holds or the time is up; gives pred's last value.
  bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit);
  void pump_for(std::chrono::milliseconds d);
  // The status the application asked to exit with, if it did.
  std::optional<int> exit_requested() const;

 private:
  std::shared_ptr<answer> deliver_shared(const std::string& label, page_message m);
  answer deliver(const std::string& label, page_message m);
  backend& b_;
};

// make_default_backend() gives the installed backend (a fresh one when none is).
void install(std::shared_ptr<backend> b);

}  // namespace webshell::headless
