/*
 * Manages the XDG autostart entry that launches the running executable at login: entry_path turns
 * the identifier into the entry's file path, entry_text builds the entry with each Exec argument
 * escaped by exec_arg, and enable writes that text while disable deletes the file and is_enabled
 * checks that a regular file is there. The facility's command handler sends "enable", "disable"
 * and "is_enabled" to those steps and answers the call with their outcome. MU guards the options
 * stored by make_facility and the test override of the executable, and both are read afresh on
 * each command.
 */
#include "platform/facilities/autostart.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/facilities/xdg_dirs.h"
#include "platform/posix/process.h"

namespace autostart {

namespace {

using webshell::result;
using webshell::status;

// Guards OPTS and EXECUTABLE, which make_facility and set_executable_for_testing write while
// command handlers read them.
std::mutex MU;
options OPTS;
std::string EXECUTABLE;  // test seam

// One argument of the Exec key: quoted, with the characters the desktop-entry format
// reserves escaped, so no path or argument can turn into another command or a field
// code. A line break cannot be written at all.
result<std::string> exec_arg(const std::string& a) {
  std::string out = "\"";
  for (char c : a) {
    // Any of these characters fails the whole entry rather than being escaped, since the entry
    // format has no way to carry them inside one argument.
    if (c == '\n' || c == '\r' || c == '\0')
      return result<std::string>::failure("a launch argument holds a line break");
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A percent sign is doubled so the launcher does not read it as a field code: "50%" becomes
    // "50%%".
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  // The value as a whole is a desktop-entry string: its backslashes are escaped again.
  std::string escaped;
  // Example: the argument a"b becomes "a\"b" after the first pass, and this pass doubles its
  // backslash, giving "a\\"b" in the file.
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return result<std::string>::success(std::move(escaped));
}

result<std::string> current_executable() {
  {
    std::lock_guard lock(MU);
    // A nonempty test override wins over the process's own path; it is copied out while the lock
    // is held.
    if (!EXECUTABLE.empty()) return result<std::string>::success(EXECUTABLE);
  }
  auto found = posix::executable_path();
  if (!found) return result<std::string>::failure("the executable's path is unknown");
  std::string path = std::move(*found);
  // An executable replaced by an update still names its path.
  constexpr std::string_view deleted = " (deleted)";
  // Example: "/opt/app/bin (deleted)" becomes "/opt/app/bin".
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return result<std::string>::success(std::move(path));
}

status enable(const webshell::app_handle& app) {
  auto path = entry_path(app.config().identifier);
  if (!path) return status::failure(path.error());
  auto exe = current_executable();
  if (!exe) return status::failure(exe.error());
  std::vector<std::string> args;
  {
    std::lock_guard lock(MU);
    // The arguments are copied under the lock, so a later make_facility cannot change them while
    // the entry is being built.
    args = OPTS.args;
  }
  // The entry's Name falls back to the identifier when the product name is empty.
  std::string name = app.config().product_name.empty() ? app.config().identifier
                                                       : app.config().product_name;
  auto text = entry_text(name, exe.value(), args);
  if (!text) return status::failure(text.error());
  const std::string& p = path.value();
  // The parent directory is everything before the last '/', which entry_path always puts before
  // the file name; it is created first because replace_file writes only the file.
  if (auto st = facilities::make_dirs(p.substr(0, p.rfind('/'))); !st) return st;
  return facilities::replace_file(p, text.value(), 0644);
}

status disable(const webshell::app_handle& app) {
  auto path = entry_path(app.config().identifier);
  if (!path) return status::failure(path.error());
  // A missing file counts as success, so disabling an entry that was never written, or disabling
  // twice, does not fail.
  if (unlink(path.value().c_str()) != 0 && errno != ENOENT)
    return status::failure("cannot remove " + path.value() + ": " + std::strerror(errno));
  return status::success();
}

result<bool> is_enabled(const webshell::app_handle& app) {
  auto path = entry_path(app.config().identifier);
  if (!path) return result<bool>::failure(path.error());
  struct stat st {};
  // A failed stat, or anything other than a regular file at the path (a directory, say), answers
  // false rather than an error.
  return stat(path.value().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

result<std::string> entry_path(const std::string& identifier) {
  auto home = facilities::config_home();
  if (!home) return home;
  // Keeps the name a single visible file inside the autostart directory: "a/b" is refused for its
  // slash, and "..x" or ".hidden" for the leading dot.
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier[0] == '.')
    return result<std::string>::failure("the identifier cannot name an autostart entry");
  return result<std::string>::success(home.value() + "/autostart/" + identifier + ".desktop");
}

result<std::string> entry_text(const std::string& name, const std::string& executable,
                                const std::vector<std::string>& args) {
  // Only CR and LF are refused in the name; every other character is written as given.
  if (name.find_first_of("\r\n") != std::string::npos)
    return result<std::string>::failure("the application's name holds a line break");
  auto exec_text = exec_arg(executable);
  // The executable becomes the first Exec element, and each extra argument follows it, quoted and
  // separated by one space.
  if (!exec_text) return exec_text;
  std::string exec = exec_text.value();
  for (const auto& a : args) {
    auto q = exec_arg(a);
    if (!q) return q;
    exec += " " + q.value();
  }
  return result<std::string>::success(
      "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + name + "\n"
         "Exec=" + exec + "\n"
         "Terminal=false\n"
         "StartupNotify=false\n"
         "X-GNOME-Autostart-enabled=true\n");
}

void set_executable_for_testing(std::string path) {
  std::lock_guard lock(MU);
  EXECUTABLE = std::move(path);
}

webshell::facility make_facility(options opts) {
  {
    std::lock_guard lock(MU);
    // Each call replaces the stored options, so the most recent make_facility decides the launch
    // arguments of every later enable.
    OPTS = std::move(opts);
  }
  webshell::facility f;
  f.name = "autostart";
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    auto app = call.caller.app();
    if (command == "enable" || command == "disable") {
      auto st = command == "enable" ? enable(app) : disable(app);
      if (st) call.resolve(nullptr);
      else call.reject(st.error());
      return true;
    }
    if (command == "is_enabled") {
      auto r = is_enabled(app);
      if (r) call.resolve(r.value());
      else call.reject(r.error());
      return true;
    }
    return false;
  };
  return f;
}

}  // namespace autostart
