#include "platform/facilities/window_state.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/facilities/xdg_dirs.h"
#include "platform/shell/arguments.h"

namespace window_state {

namespace {

using webshell::json;
using webshell::status;
using webshell::window_geometry;

std::mutex MU;  // guards the statics below
options OPTS;
std::string PATH;  // empty until the first window is created
bool LOADED = false;
std::map<std::string, window_geometry> STATE;  // by window label
std::string LAST_WRITTEN;
bool LAST_SYNCED = false;  // LAST_WRITTEN was flushed to the disk

json to_json(const window_geometry& g) {
  return {{"x", g.x},           {"y", g.y},
          {"width", g.width},   {"height", g.height},
          {"maximized", g.maximized}, {"visible", g.visible},
          {"decorated", g.decorated}, {"fullscreen", g.fullscreen}};
}

// A file that cannot be read or makes no sense is ignored, entry by entry: what is
// malformed falls back to the window's own settings.
std::map<std::string, window_geometry> parse_state(const std::string& text) {
  std::map<std::string, window_geometry> out;
  auto doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (auto& [label, v] : doc.items()) {
    if (!v.is_object()) continue;
    window_geometry g;
    bool ok = true;
    auto num = [&](const char* k, int& dst) {
      auto it = v.find(k);
      if (it == v.end() || !it->is_number_integer()) return void(ok = false);
      auto n = it->get<long long>();
      if (n < -1000000 || n > 1000000) return void(ok = false);
      dst = static_cast<int>(n);
    };
    auto flag = [&](const char* k, bool& dst) {
      auto it = v.find(k);
      if (it == v.end() || !it->is_boolean()) return void(ok = false);
      dst = it->get<bool>();
    };
    num("x", g.x);
    num("y", g.y);
    num("width", g.width);
    num("height", g.height);
    flag("maximized", g.maximized);
    flag("visible", g.visible);
    flag("decorated", g.decorated);
    flag("fullscreen", g.fullscreen);
    if (ok && g.width > 0 && g.height > 0) out[label] = g;
  }
  return out;
}

// Needs MU.
void load_locked(const std::string& identifier) {
  if (LOADED) return;
  LOADED = true;
  auto path = state_path(identifier, OPTS.filename);
  if (!path) return;
  PATH = path.value();
  std::ifstream in(PATH, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  STATE = parse_state(ss.str());
}

// Needs MU.
status write_locked(facilities::durability d = facilities::durability::synced) {
  if (PATH.empty()) return status::failure("the window-state file has no directory");
  json doc = json::object();
  for (auto& [label, g] : STATE) doc[label] = to_json(g);
  std::string text = doc.dump(2);
  bool synced = d == facilities::durability::synced;
  if (text == LAST_WRITTEN && (LAST_SYNCED || !synced)) return status::success();
  auto slash = PATH.rfind('/');
  if (auto st = facilities::make_dirs(PATH.substr(0, slash)); !st) return st;
  if (auto st = facilities::replace_file(PATH, text, 0600, d); !st) return st;
  LAST_WRITTEN = std::move(text);
  LAST_SYNCED = synced;
  return status::success();
}

// Merges what a window reports into the saved state. While the window is maximised or full
// screen its normal size and position are kept from before, so a restore un-maximises to
// them. Needs MU.
void merge_locked(const std::string& label, const window_geometry& now, unsigned flags) {
  if (OPTS.denylist.count(label)) return;
  auto it = STATE.find(label);
  window_geometry s = it != STATE.end() ? it->second : now;
  bool normal = !now.maximized && !now.fullscreen;
  if (flags & SIZE && (normal || it == STATE.end())) s.width = now.width, s.height = now.height;
  if (flags & POSITION && (normal || it == STATE.end())) s.x = now.x, s.y = now.y;
  if (flags & MAXIMIZED) s.maximized = now.maximized;
  if (flags & VISIBLE) s.visible = now.visible;
  if (flags & DECORATIONS) s.decorated = now.decorated;
  if (flags & FULLSCREEN) s.fullscreen = now.fullscreen;
  STATE[label] = s;
}

// Windows are read before MU is taken: a read from another thread waits for the main
// loop, which may itself be waiting for MU in a window event.
status save_all(const webshell::app_handle& app, unsigned flags) {
  std::vector<std::pair<std::string, window_geometry>> read;
  for (auto& cfg : app.config().windows) {
    auto w = app.get_window(cfg.label);
    if (!w) continue;
    // A window that cannot be read keeps what was saved for it.
    if (auto g = w->geometry()) read.emplace_back(cfg.label, g.value());
  }
  std::lock_guard lock(MU);
  load_locked(app.config().identifier);
  for (auto& [label, g] : read) merge_locked(label, g, flags);
  return write_locked();
}

// At creation a window saved hidden still comes up as configured: one hidden at exit
// (closed to the tray) would otherwise start with nothing on screen, on a desktop that may
// show no tray at all.
status restore(const webshell::window& w, unsigned flags, bool at_creation) {
  window_geometry g;
  {
    std::lock_guard lock(MU);
    load_locked(w.app().config().identifier);
    if (OPTS.denylist.count(w.label())) return status::success();
    auto it = STATE.find(w.label());
    if (it == STATE.end()) return status::success();
    g = it->second;
  }
  if (at_creation && !g.visible) flags &= ~VISIBLE;
  if (flags & POSITION) {
    auto monitors = w.monitors();
    if (monitors && !monitors.value().empty()) g = bring_on_screen(g, monitors.value());
  }
  namespace f = webshell::window_geometry_fields;
  unsigned fields = 0;
  for (auto [flag, field] : {std::pair{SIZE, f::size}, {POSITION, f::position},
                             {MAXIMIZED, f::maximized}, {VISIBLE, f::visible},
                             {DECORATIONS, f::decorations}, {FULLSCREEN, f::fullscreen}})
    if (flags & flag) fields |= field;
  return w.set_geometry(g, fields);
}

// The state flags of a command; all of them when the page names none.
webshell::result<unsigned> flags_arg(const webshell::invoke_call& call) {
  auto* payload = std::get_if<json>(&call.payload);
  if (payload && payload->is_object() && !payload->contains("flags"))
    return webshell::result<unsigned>(ALL);
  auto f = webshell::arg_u32(call, "flags");
  if (!f) return f.take_error();
  return webshell::result<unsigned>(f.value() & ALL);
}

}  // namespace

webshell::result<std::string> state_path(const std::string& identifier,
                                          const std::string& filename) {
  auto home = facilities::config_home();
  if (!home) return home;
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." ||
      identifier == "..")
    return webshell::result<std::string>::failure("the identifier cannot name a directory");
  return webshell::result<std::string>::success(home.value() + "/" + identifier + "/" + filename);
}

window_geometry bring_on_screen(window_geometry g,
                                const std::vector<webshell::monitor_area>& monitors) {
  // Visible enough when some monitor shows a corner of the title area.
  constexpr int grip = 50;
  for (auto& m : monitors) {
    bool across = g.x + g.width > m.x + grip && g.x < m.x + m.width - grip;
    bool down = g.y >= m.y - grip / 2 && g.y < m.y + m.height - grip;
    if (across && down) return g;
  }
  const auto& m = monitors.front();
  g.width = std::min(g.width, m.width);
  g.height = std::min(g.height, m.height);
  g.x = m.x + (m.width - g.width) / 2;
  g.y = m.y + (m.height - g.height) / 2;
  return g;
}

webshell::facility make_facility(options opts) {
  {
    std::lock_guard lock(MU);
    OPTS = std::move(opts);
    OPTS.flags &= ALL;
    PATH.clear();
    LOADED = false;
    STATE.clear();
    LAST_WRITTEN.clear();
    LAST_SYNCED = false;
  }
  webshell::facility f;
  f.name = "window-state";
  f.on_window_created = [](webshell::window& w) {
    unsigned flags;
    {
      std::lock_guard lock(MU);
      if (OPTS.skip_initial_state) return;
      flags = OPTS.flags;
    }
    (void)restore(w, flags, true);
  };
  f.on_window_event = [](webshell::window& w, webshell::window_event& e) {
    using k = webshell::window_event::kind;
    if (e.type() != k::moved && e.type() != k::resized && e.type() != k::state_changed) return;
    auto g = w.geometry();
    if (!g) return;
    std::lock_guard lock(MU);
    load_locked(w.app().config().identifier);
    merge_locked(w.label(), g.value(), OPTS.flags);
    // A drag moves the window many times a second: these writes are not flushed to the disk
    // one by one. Exit and the save command flush.
    (void)write_locked(facilities::durability::unsynced);
  };
  f.on_exit = [](webshell::app_handle& app) {
    unsigned flags;
    {
      std::lock_guard lock(MU);
      flags = OPTS.flags;
    }
    (void)save_all(app, flags);
  };
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    if (command == "filename") {
      std::lock_guard lock(MU);
      call.resolve(OPTS.filename);
      return true;
    }
    if (command == "save_window_state") {
      auto flags = flags_arg(call);
      if (!flags) {
        call.reject(flags.error());
        return true;
      }
      auto st = save_all(call.caller.app(), flags.value());
      if (st) call.resolve(nullptr);
      else call.reject(st.error());
      return true;
    }
    if (command == "restore_state") {
      auto label = webshell::arg_text(call, "label");
      auto flags = flags_arg(call);
      if (!label || !flags) {
        call.reject(!label ? label.error() : flags.error());
        return true;
      }
      auto w = call.caller.app().get_window(label.value());
      if (!w) {
        call.reject("window not found: " + label.value());
        return true;
      }
      auto st = restore(*w, flags.value(), false);
      if (st) call.resolve(nullptr);
      else call.reject(st.error());
      return true;
    }
    return false;
  };
  return f;
}

}  // namespace window_state
