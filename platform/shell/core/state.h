#pragma once
// The shell core's shared state behind app_handle and window. Internal to the shell.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/backend.h"
#include "platform/shell/shell.h"
#include "platform/url/url.h"

namespace webshell {

class window_state {
 public:
  std::string label;
  std::weak_ptr<app_state> app;
  // Main thread only.
  std::unique_ptr<native_window> native;
  std::atomic<bool> destroyed{false};
  // The calling page's URL as the last bridge call parsed it, for the authority test: a page
  // makes many calls from one URL. Main thread only.
  std::string parsed_page_url;
  std::optional<whatwg::url_record> parsed_page;
};

class tray_state {
 public:
  tray_config config;
  std::weak_ptr<app_state> app;
  // Main thread only.
  std::unique_ptr<native_tray> native;
};

struct native_listener {
  listener_id id;
  std::string event;
  std::function<void(const json&)> fn;
};

struct page_listener {
  listener_id id;
  std::string window_label;
  std::string event;
  std::uint64_t handler;
};

class app_state {
 public:
  context ctx;
  std::shared_ptr<backend> be;
  std::vector<facility> facilities;
  invoke_handler invoke;
  setup_hook setup;
  window_event_hook window_event;
  run_event_hook run_hook;

  std::atomic<bool> running{false};
  std::atomic<bool> restart_requested{false};
  // Read when the application is built: the executable may be replaced (an update) before
  // a restart, and the new one is what starts.
  std::string executable;
  std::vector<std::string> arguments;

  std::mutex mu;  // guards windows and the listener tables
  std::map<std::string, std::shared_ptr<window_state>, std::less<>> windows;
  std::vector<native_listener> native_listeners;
  std::vector<page_listener> page_listeners;
  std::vector<std::function<void(const app_handle&, const std::string&)>> menu_listeners;
  std::map<std::string, std::shared_ptr<tray_state>, std::less<>> trays;
  std::optional<menu> app_menu;  // main thread only
  std::atomic<listener_id> next_listener{1};
};

// Runs fn on the main thread: at once when already there, else posted. Fails when the loop
// no longer takes tasks.
status on_main(app_state& s, std::function<void()> fn);
// Runs op on the main thread and gives its real status: at once when already there, else
// posted and waited for. Fails when the loop drops the task or no longer takes tasks.
status on_main_wait(app_state& s, std::function<status()> op);

// The bridge: authority test, the core's own commands, facilities, the application handler.
void dispatch_page_message(const std::shared_ptr<app_state>& s,
                           const std::shared_ptr<window_state>& w, page_message msg);

// "plugin:window|set_badge_count": {"value": a whole number from 0 up; 0, null or left out
// removes the badge}, on the calling window.
void set_badge_count_command(const std::shared_ptr<window_state>& w, invoke_call& call);

// The shell's own core groups "app", "path", "window" (its queries) and "webview"; false when
// the command is none of theirs.
bool core_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                  std::string_view group, const std::string& command, invoke_call& call);

// Page-side listeners of a window are gone once a new document commits.
void forget_page_listeners(app_state& s, const std::string& window_label);

// Asks the facilities' navigation hooks in registration order; the first "no" wins.
bool allow_navigation(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                      const std::string& url);

// What restart() starts again: the executable path (symbolic links resolved) and the
// process's arguments, argv[0] included.
bool read_own_command_line(std::string& executable, std::vector<std::string>& arguments);
// Replaces the process with the executable; gives the system's error when it cannot.
std::string relaunch(const std::string& executable, const std::vector<std::string>& arguments);

// Serves an embedded asset, decompressing Brotli-stored ones.
std::optional<served_asset> resolve_asset(const context& ctx, const std::string& path);

}  // namespace webshell
