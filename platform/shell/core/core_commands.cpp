// The shell's core groups "app", "window" (the queries) and "webview". Called by the bridge
// on the main thread, after the authority allowed the call.
#include "platform/shell/core/core_args.h"
#include "platform/shell/core/state.h"

namespace webshell {

bool path_command(const std::shared_ptr<app_state>& s, const std::string& command,
                  invoke_call& call);

namespace {

namespace a = core_args;

json position(int x, int y) { return {{"x", x}, {"y", y}}; }
json size(unsigned w, unsigned h) { return {{"width", w}, {"height", h}}; }

// The monitor shape the page receives: name, position, size, workArea and scaleFactor.
json monitor_json(const monitor_info& m) {
  return {{"name", m.name},
          {"position", position(m.x, m.y)},
          {"size", size(m.width, m.height)},
          {"workArea",
           {{"position", position(m.work_x, m.work_y)}, {"size", size(m.work_width, m.work_height)}}},
          {"scaleFactor", m.scale_factor}};
}

// A missing or out-of-range index answers JSON null rather than an error.
json monitor_at(const window_facts& f, std::optional<std::size_t> i) {
  if (!i || *i >= f.monitors.size()) return nullptr;
  return monitor_json(f.monitors[*i]);
}

// Reads the map under the state lock and leaves out windows marked destroyed.
std::vector<std::string> window_labels(app_state& s) {
  std::lock_guard lock(s.mu);
  std::vector<std::string> out;
  for (const auto& [label, w] : s.windows)
    if (!w->destroyed.load()) out.push_back(label);
  return out;
}

// The window a query is about: "label" when the page names one, else its own.
std::shared_ptr<window_state> target_window(app_state& s, const std::shared_ptr<window_state>& caller,
                                            invoke_call& call, const std::string& command) {
  // A "label" that is neither a string nor null has already rejected the call. Returning nullptr
  // tells callers only to report the command as handled.
  auto label = a::optional_text(call, "label");
  if (!label) return nullptr;
  std::shared_ptr<window_state> w = caller;
  // A named window is looked up under the lock, and an unknown label becomes "window not found".
  // An absent or null label means the caller itself.
  if (*label) {
    std::lock_guard lock(s.mu);
    auto it = s.windows.find(**label);
    w = it == s.windows.end() ? nullptr : it->second;
  }
  // A window without a native handle also counts as not found, because every query reads through
  // it.
  if (!w || w->destroyed.load() || !w->native) {
    call.reject("window not found");
    return nullptr;
  }
  return w;
}

bool app_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                 const std::string& command, invoke_call& call) {
  const context& ctx = s->ctx;
  // The comma operator answers the call and then returns true, meaning handled.
  if (command == "name") return call.resolve(ctx.package.name), true;
  if (command == "version") return call.resolve(to_string(ctx.package.version)), true;
  if (command == "identifier") return call.resolve(ctx.identifier), true;
  if (command == "shell_version") return call.resolve(std::string(shell_version)), true;
  // The process is not told how it was packaged.
  if (command == "bundle_type") return call.resolve(nullptr), true;
  if (command == "supports_multiple_windows") return call.resolve(false), true;
  // Both need an event and a handler. Removal drops every listener of this window with the same
  // event and handler, rather than one chosen by id.
  if (command == "register_listener" || command == "remove_listener") {
    auto event = a::text(call, "event");
    if (!event) return true;
    auto handler = a::unsigned_number(call, "handler");
    if (!handler) return true;
    std::lock_guard lock(s->mu);
    if (command == "register_listener") {
      // The id is taken while s->mu is held, so concurrent registrations get distinct ids.
      listener_id id = s->next_listener++;
      s->page_listeners.push_back({id, w->label, *event, *handler});
      call.resolve(id);
    } else {
      std::erase_if(s->page_listeners, [&](const page_listener& l) {
        return l.window_label == w->label && l.event == *event && l.handler == *handler;
      });
      call.resolve(nullptr);
    }
    return true;
  }
  return false;
}

bool window_query(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& caller,
                  const std::string& command, invoke_call& call) {
  if (command == "get_all_windows") return call.resolve(window_labels(*s)), true;
  // Names of a phone's activity and scene: a desktop window has neither.
  if (command == "activity_name" || command == "scene_identifier") return call.resolve(nullptr), true;

  // These are the commands answered from one window's facts. Any other command returns false, so
  // the bridge goes on to the facilities.
  static const char* const queries[] = {
      "scale_factor",  "inner_position", "outer_position",  "inner_size",         "outer_size",
      "is_fullscreen", "is_minimized",   "is_maximized",    "is_focused",         "is_decorated",
      "is_resizable",  "is_maximizable", "is_minimizable",  "is_closable",        "is_visible",
      "is_enabled",    "title",          "current_monitor", "primary_monitor",    "monitor_from_point",
      "available_monitors", "cursor_position", "theme",     "is_always_on_top",
      "internal_toggle_maximize"};
  bool known = false;
  for (const char* q : queries) known = known || command == q;
  if (!known) return false;

  // The target is resolved only for known commands, so an unknown command is never rejected here.
  auto w = target_window(*s, caller, call, command);
  if (!w) return true;
  if (command == "internal_toggle_maximize") {
    auto f = w->native->facts();
    // Only a window the user could maximize himself.
    if (f && (!f.value().resizable || !f.value().maximizable)) return call.resolve(nullptr), true;
    auto st = w->native->toggle_maximize();
    if (st) call.resolve(nullptr);
    else call.reject(st.error());
    return true;
  }
  auto got = w->native->facts();
  // The facts are read once per query, and a read failure's text becomes the rejection.
  if (!got) return call.reject(got.error()), true;
  const window_facts& f = got.value();
  if (command == "scale_factor") call.resolve(f.scale_factor);
  else if (command == "inner_position") call.resolve(position(f.inner_x, f.inner_y));
  else if (command == "outer_position") call.resolve(position(f.outer_x, f.outer_y));
  else if (command == "inner_size") call.resolve(size(f.inner_width, f.inner_height));
  else if (command == "outer_size") call.resolve(size(f.outer_width, f.outer_height));
  else if (command == "is_fullscreen") call.resolve(f.fullscreen);
  else if (command == "is_minimized") call.resolve(f.minimized);
  else if (command == "is_maximized") call.resolve(f.maximized);
  else if (command == "is_focused") call.resolve(f.focused);
  else if (command == "is_decorated") call.resolve(f.decorated);
  else if (command == "is_resizable") call.resolve(f.resizable);
  else if (command == "is_maximizable") call.resolve(f.maximizable);
  else if (command == "is_minimizable") call.resolve(f.minimizable);
  else if (command == "is_closable") call.resolve(f.closable);
  else if (command == "is_visible") call.resolve(f.visible);
  else if (command == "is_enabled") call.resolve(f.enabled);
  else if (command == "is_always_on_top") call.resolve(f.always_on_top);
  else if (command == "title") call.resolve(f.title);
  else if (command == "theme") call.resolve(f.dark ? "dark" : "light");
  else if (command == "current_monitor") call.resolve(monitor_at(f, f.current_monitor));
  else if (command == "primary_monitor") call.resolve(monitor_at(f, f.primary_monitor));
  else if (command == "available_monitors") {
    json all = json::array();
    for (const auto& m : f.monitors) all.push_back(monitor_json(m));
    call.resolve(all);
  } else if (command == "cursor_position") {
    // The cursor's position may be unknown, and then the call is rejected instead of answered.
    if (f.cursor) call.resolve(position(f.cursor->first, f.cursor->second));
    else call.reject("the cursor position is not known");
  } else if (command == "monitor_from_point") {
    // x and y are read only for this command; a missing or non-numeric one rejects the call.
    auto x = a::number(call, "x");
    if (!x) return true;
    auto y = a::number(call, "y");
    if (!y) return true;
    std::optional<std::size_t> hit;
    // Rectangles are half-open, and the first containing monitor in list order wins. With a
    // monitor at x 0, width 1920, x = 1920 falls outside it; no hit answers null.
    for (std::size_t i = 0; i < f.monitors.size() && !hit; ++i) {
      const auto& m = f.monitors[i];
      if (*x >= m.x && *x < m.x + static_cast<double>(m.width) && *y >= m.y &&
          *y < m.y + static_cast<double>(m.height))
        hit = i;
    }
    call.resolve(monitor_at(f, hit));
  }
  return true;
}

bool webview_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& caller,
                     const std::string& command, invoke_call& call) {
  if (command == "get_all_webviews") {
    // Each window holds one webview of its own label.
    json all = json::array();
    // Each webview's label equals its window's label, so both fields carry the same text.
    for (const auto& label : window_labels(*s)) all.push_back({{"label", label}, {"windowLabel", label}});
    call.resolve(all);
    return true;
  }
  // The window offers no developer tools: the toggle does nothing.
  if (command == "internal_toggle_devtools") return call.resolve(nullptr), true;
  // Position and size are the only webview queries that need a target window.
  if (command != "webview_position" && command != "webview_size") return false;
  auto w = target_window(*s, caller, call, command);
  if (!w) return true;
  auto got = w->native->facts();
  if (!got) return call.reject(got.error()), true;
  // The webview fills the window's content area.
  if (command == "webview_position") call.resolve(position(0, 0));
  else call.resolve(size(got.value().inner_width, got.value().inner_height));
  return true;
}

}  // namespace

// Routes by group. It returns false for an unknown group or command so the bridge keeps searching;
// path commands go to path_command.
bool core_command(const std::shared_ptr<app_state>& s, const std::shared_ptr<window_state>& w,
                  std::string_view group, const std::string& command, invoke_call& call) {
  if (group == "app") return app_command(s, w, command, call);
  if (group == "path") return path_command(s, command, call);
  if (group == "window") return window_query(s, w, command, call);
  if (group == "webview") return webview_command(s, w, command, call);
  return false;
}

}  // namespace webshell
