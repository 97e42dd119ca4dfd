// The core group "path": POSIX path text operations and the XDG base directories.
#include <unistd.h>

#include <cstdlib>

#include "platform/shell/core/core_args.h"
#include "platform/shell/core/state.h"

namespace webshell {

namespace {

// Splits on every '/', keeping empty segments: "/a//b/" gives "", "a", "", "b", "", and "" gives
// one empty segment.
std::vector<std::string_view> segments(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

// "." and ".." segments resolved, repeated '/' collapsed; a trailing '/' kept; "" is ".".
std::string path_normalize(std::string_view p) {
  // Example: "a/../../b/" has the segments a, .., .., b and "". The first ".." cancels a, the
  // second has nothing to cancel in a relative path and is kept, and the trailing slash returns,
  // giving "../b/".
  if (p.empty()) return ".";
  bool absolute = p.front() == '/', trailing = p.back() == '/';
  std::vector<std::string_view> stack;
  for (auto seg : segments(p)) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." cancels the last real segment. At the root of an absolute path it is dropped, so
      // "/.." gives "/". A ".." that follows a kept ".." stacks on it.
      if (!stack.empty() && stack.back() != "..") stack.pop_back();
      else if (!absolute) stack.push_back(seg);
      continue;
    }
    stack.push_back(seg);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i) out += '/';
    out += stack[i];
  }
  // Everything cancelled: "a/.." gives ".", and "a/../" gives "./".
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

namespace {

// A lone "/" is kept, because the loop stops at one character.
std::string strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return std::string(p);
}

// "/a/b/" gives "/a", "a//b" gives "a" (the slashes left before the cut are stripped), "/a" gives
// "/", and "a" gives ".".
std::string dirname_of(std::string_view p) {
  if (p.empty()) return ".";
  std::string s = strip_trailing_slashes(p);
  auto slash = s.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return strip_trailing_slashes(std::string_view(s).substr(0, slash));
}

// The extension is removed only when the name ends with it and is not exactly it: ("x.txt",
// ".txt") gives "x", but (".txt", ".txt") stays ".txt". "/" and "" both give "".
std::string basename_of(std::string_view p, std::string_view ext) {
  std::string s = strip_trailing_slashes(p);
  if (s == "/") return "";
  auto slash = s.rfind('/');
  std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
  if (!ext.empty() && base != ext && base.ends_with(ext)) base.resize(base.size() - ext.size());
  return base;
}

std::string extname_of(std::string_view p) {
  std::string base = basename_of(p, "");
  auto dot = base.rfind('.');
  // A dot that is the first character is no extension: ".bashrc" gives "", "a.tar.gz" gives ".gz",
  // and "a." gives ".".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

// Empty parts are skipped. A later absolute part does not restart the path: ["/a", "/b"] joins to
// "/a//b" and normalizes to "/a/b".
std::string join_of(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return path_normalize(joined);
}

std::string current_directory() {
  std::string buf(4096, '\0');
  // On any getcwd failure, including a directory name longer than the buffer, the result falls
  // back to "/".
  if (!getcwd(buf.data(), buf.size())) return "/";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Walks the parts from right to left, prepending each one and stopping at the first absolute one.
// ["/a", "b", "/c", "d"] gives "/c/d". A path that is still relative gets the current directory in
// front, and the trailing slash that normalizing keeps is stripped.
std::string resolve_of(const std::vector<std::string>& parts) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (it->front() == '/') break;
  }
  if (resolved.empty() || resolved.front() != '/')
    resolved = current_directory() + (resolved.empty() ? "" : "/" + resolved);
  return strip_trailing_slashes(path_normalize(resolved));
}

// An environment variable naming a directory counts only when it is an absolute path, as
// the XDG base directory rules say.
std::optional<std::string> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  // HOME=/home/u/ gives "/home/u", so that the callers' appended "/" does not double.
  return strip_trailing_slashes(v);
}

// An absolute value in the variable wins. An unset or relative one falls back to HOME plus the
// given subpath, and nothing is returned when HOME is not absolute either.
std::optional<std::string> base_directory(const char* env, const char* under_home) {
  if (auto v = absolute_env(env)) return v;
  auto home = absolute_env("HOME");
  if (!home) return std::nullopt;
  return *home + "/" + under_home;
}

// The app* names append the identifier to the base directory, and appLog adds "/logs" after it.
// data and localData give the same place. temp falls back to "/tmp" when TMPDIR is unset or
// relative, while home and runtime have no fallback.
std::optional<std::string> directory_of(const std::string& name, const std::string& identifier) {
  auto app = [&](std::optional<std::string> base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return *base + "/" + identifier;
  };
  if (name == "home") return absolute_env("HOME");
  if (name == "config") return base_directory("XDG_CONFIG_HOME", ".config");
  if (name == "data" || name == "localData") return base_directory("XDG_DATA_HOME", ".local/share");
  if (name == "cache") return base_directory("XDG_CACHE_HOME", ".cache");
  if (name == "state") return base_directory("XDG_STATE_HOME", ".local/state");
  if (name == "runtime") return absolute_env("XDG_RUNTIME_DIR");
  if (name == "temp") return absolute_env("TMPDIR").value_or("/tmp");
  if (name == "appConfig") return app(base_directory("XDG_CONFIG_HOME", ".config"));
  if (name == "appData" || name == "appLocalData")
    return app(base_directory("XDG_DATA_HOME", ".local/share"));
  if (name == "appCache") return app(base_directory("XDG_CACHE_HOME", ".cache"));
  if (name == "appLog") {
    auto d = app(base_directory("XDG_DATA_HOME", ".local/share"));
    return d ? std::optional<std::string>(*d + "/logs") : std::nullopt;
  }
  return std::nullopt;
}

// Shown in the rejection for an unknown name, so it must list the same names that directory_of
// accepts.
const char* const directory_names =
    "home, config, data, localData, cache, state, runtime, temp, appConfig, appData, "
    "appLocalData, appCache, appLog";

}  // namespace

// Returns true for every command of this group, even when an argument read fails and the command
// stops early. It returns false only for a command name it does not know.
bool path_command(const std::shared_ptr<app_state>& s, const std::string& command,
                  invoke_call& call) {
  namespace a = core_args;
  if (command == "normalize" || command == "dirname" || command == "extname" ||
      command == "is_absolute") {
    auto p = a::text(call, "path");
    if (!p) return true;
    if (command == "normalize") call.resolve(path_normalize(*p));
    else if (command == "dirname") call.resolve(dirname_of(*p));
    else if (command == "extname") call.resolve(extname_of(*p));
    else call.resolve(!p->empty() && p->front() == '/');
    return true;
  }
  if (command == "basename") {
    auto p = a::text(call, "path");
    if (!p) return true;
    auto ext = a::optional_text(call, "ext");
    if (!ext) return true;
    call.resolve(basename_of(*p, ext->value_or("")));
    return true;
  }
  if (command == "join" || command == "resolve") {
    auto parts = a::texts(call, "paths");
    if (!parts) return true;
    call.resolve(command == "join" ? join_of(*parts) : resolve_of(*parts));
    return true;
  }
  if (command == "resolve_directory") {
    auto name = a::text(call, "directory");
    if (!name) return true;
    auto sub = a::optional_text(call, "path");
    if (!sub) return true;
    auto dir = directory_of(*name, s->ctx.identifier);
    if (!dir) {
      call.reject("unknown or unset directory \"" + *name + "\" (known: " + directory_names + ")");
      return true;
    }
    // A missing or empty "path" gives the directory itself.
    if (!*sub || (*sub)->empty()) {
      call.resolve(*dir);
      return true;
    }
    // A page names a place inside the directory, never outside it.
    std::string rel = path_normalize(**sub);
    // The check runs on the normalized text, so "a/../../x" (normalized to "../x") and "/etc" are
    // refused, while "a/../b" is accepted as "b".
    if (rel.front() == '/' || rel == ".." || rel.starts_with("../")) {
      call.reject("path \"" + **sub + "\" leaves the directory \"" + *name + "\"");
      return true;
    }
    // A relative path that cancels out, such as "a/..", normalizes to "." and gives the directory
    // itself.
    call.resolve(rel == "." ? *dir : *dir + "/" + rel);
    return true;
  }
  return false;
}

}  // namespace webshell
