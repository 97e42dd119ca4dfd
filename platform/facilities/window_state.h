#pragma once
// The window-state facility "window-state": each window's size, position, maximised,
// visible, decorated and full-screen state, kept in a JSON file in the application's XDG
// config directory, saved when a window moves, resizes or changes state and at exit,
// and restored when the window is created.
//
// Commands ("plugin:window-state|..."):
//   filename                         -> the state file's name
//   save_window_state {"flags": n}   -> null; saves every window now
//   restore_state {"label", "flags"} -> null; applies the saved state to the window
#include <set>
#include <string>

#include "platform/shell/shell.h"

namespace window_state {

// The state flags: what is saved and restored.
inline constexpr unsigned SIZE = 1, POSITION = 2, MAXIMIZED = 4, VISIBLE = 8, DECORATIONS = 16,
                          FULLSCREEN = 32, ALL = 63;

struct options {
  unsigned flags = ALL;
  std::set<std::string> denylist;        // windows never saved nor restored
  bool skip_initial_state = false;        // true: windows are not restored at creation
  std::string filename = ".window-state.json";
};

webshell::facility make_facility(options opts);

// The state file's path for the application's identifier; tests redirect the directory.
webshell::result<std::string> state_path(const std::string& identifier, const std::string& filename);

// A saved position that lies on no monitor is moved onto the first one.
webshell::window_geometry bring_on_screen(webshell::window_geometry g,
                                          const std::vector<webshell::monitor_area>& monitors);


}  // namespace window_state
