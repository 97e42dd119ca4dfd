// The basic URL parser state machine (no state override: this client never edits URLs in
// place). It walks bytes, not code points: every decision is on an ASCII byte, and the
// bytes of a non-ASCII code point are always percent-encoded or copied together.
#include <cstdint>
#include <limits>

#include "platform/url/host.h"
#include "platform/url/input.h"
#include "platform/url/percent.h"
#include "platform/url/url.h"

namespace whatwg {

namespace {

using namespace detail;

// The states of the loop in run. A state either consumes bytes and moves on, or changes state and
// steps p back by one so that the next state reads the same byte again.
enum class state : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// c takes this value once p reaches n. Each real byte is cast through unsigned char to 0..255, so
// no byte can compare equal to eof.
constexpr int eof = -1;
// Input longer than this is refused before any copy is made. At the end, the summed sizes of the
// finished record's components are checked against the same bound.
constexpr std::size_t max_length = std::numeric_limits<std::uint32_t>::max();

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Exactly two bytes: an ASCII letter, then ':' or '|'. "C|" passes; "C:/" fails on its size.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// Checks for a drive letter at the start of a longer text, followed by the end or a delimiter.
// "C:" and "C:/x" pass, "C:x" fails.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only `a` is folded to lower case, so the second argument must already be lower-case. "%2E"
// matches "%2e".
bool iequals(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

// A dot segment may also be written with a percent-encoded dot, in either case.
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

// ".%2E", "%2e." and "%2E%2e" all count as "..", through iequals.
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The path is kept serialised ("/a/b"), so the first segment is what follows the first '/'.
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  // The search starts at 1, after the leading '/'. For "/a/b", next is 2, so substr(1, 1) gives
  // "a"; for "/C:" there is no next '/', so the result is "C:".
  std::size_t next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? path.npos : next - 1);
}

// Drops the last segment by cutting at the last '/': "/a/b" becomes "/a", "/a" becomes "", and an
// empty path is left alone. A file path that is exactly one normalised drive letter ("/C:") is
// kept whole.
void shorten_path(url_record& u) {
  if (u.scheme == "file" && u.path.size() == 3 && u.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(u.path)))
    return;
  std::size_t last = u.path.rfind('/');
  if (last != std::string::npos) u.path.resize(last);
}

// Copies only the authority pieces from the base. The callers copy the path and query themselves,
// because which of them is kept depends on the byte being read.
void copy_authority(url_record& u, const url_record& b) {
  u.username = b.username;
  u.password = b.password;
  u.host = b.host;
  u.host_type = b.host_type;
  u.port = b.port;
}

// Where the authority of a URL ends: at '/', '?', '#', a special URL's '\\', or the end.
std::size_t authority_end(std::string_view s, std::size_t from, bool special) {
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) return i;
  }
  return s.size();
}

// The same delimiter set as authority_end, tested on one byte.
bool is_segment_end(char c, bool special) {
  return c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

// Sums only the stored components, without separators, for the final length check.
std::size_t total_size(const url_record& u) {
  return u.scheme.size() + u.username.size() + u.password.size() + u.host.size() + u.path.size() +
         (u.query ? u.query->size() : 0) + (u.fragment ? u.fragment->size() : 0);
}

// run signals success with an empty view, so every text passed here marks a failure point. parse
// turns it into an error.
constexpr std::string_view fail(std::string_view text) { return text; }

// Fills `u` (a fresh record) and gives "" or the error text. The record is built in place
// in the caller's result, so it is never moved.
std::string_view run(std::string_view raw, const url_record* base, url_record& u) {
  if (raw.size() > max_length) return fail(too_long);
  // `s` may be a view of this local buffer, so `s` and every substring of it are valid only while
  // run executes.
  std::string scratch;
  const std::string_view s = prepare_input(raw, scratch);
  // Signed, so that p can drop to -1. The scheme state sets p to -1, and --p at position 0 does
  // the same; the loop's ++p then lands on 0.
  const auto n = static_cast<std::ptrdiff_t>(s.size());

  bool special = false;
  state st = state::scheme_start;
  std::string buffer;

  // Looks at the byte after p, not at p itself, and is false when p is the last byte.
  auto remaining_starts_with = [&](std::ptrdiff_t p, char c) { return p + 1 < n && s[p + 1] == c; };
  // emplace makes the query present but empty, so a bare "?" gives an empty query. That differs
  // from having no query at all.
  auto begin_query = [&] {
    u.query.emplace();
    st = state::query;
  };
  auto begin_fragment = [&] {
    u.fragment.emplace();
    st = state::fragment;
  };

  // The exit test sits at the bottom of the body. A state that leaves p at n-1 or below gets one
  // more step, and when p equals n it sees c == eof. A state that consumes the rest sets p to n,
  // and the loop ends with no eof step. For empty input, scheme_start sends eof on to no_scheme.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(s[p]) : eof;
    switch (st) {
      case state::scheme_start:
        if (is_alpha(c)) {
          buffer.push_back(lower(c));
          st = state::scheme;
        } else {
          // A first byte that is not a letter cannot start a scheme. That byte is read again as
          // the start of a schemeless input.
          st = state::no_scheme;
          --p;
        }
        break;

      // At eof or at a disallowed byte ("abc", "a b/c"), the input has no scheme after all. p = -1
      // restarts the whole input in no_scheme at byte 0.
      case state::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(lower(c));
        } else if (c == ':') {
          u.scheme = std::move(buffer);
          buffer.clear();
          special = is_special(u.scheme);
          // file is checked first. After that, a special scheme equal to the base's allows
          // relative forms such as "http:foo" against an http base.
          if (u.scheme == "file") {
            st = state::file;
          } else if (special && base && base->scheme == u.scheme) {
            st = state::special_relative_or_authority;
          } else if (special) {
            st = state::special_authority_slashes;
          } else if (remaining_starts_with(p, '/')) {
            st = state::path_or_authority;
            ++p;
          } else {
            // Anything else, such as "mailto:x", has an opaque path.
            u.opaque_path = true;
            st = state::opaque_path;
          }
        } else {
          buffer.clear();
          st = state::no_scheme;
          p = -1;
        }
        break;

      case state::no_scheme:
        if (!base) return fail(no_base);
        // Against an opaque-path base, only a fragment-only input such as "#x" resolves. It keeps
        // the base's scheme, path and query.
        if (base->opaque_path) {
          if (c != '#') return fail(opaque_base);
          u.scheme = base->scheme;
          special = is_special(u.scheme);
          u.path = base->path;
          u.opaque_path = true;
          u.query = base->query;
          begin_fragment();
        } else {
          st = base->scheme == "file" ? state::file : state::relative;
          --p;
        }
        break;

      case state::special_relative_or_authority:
        // "//" after a matching special scheme starts a fresh authority. "http:/x" and "http:x"
        // are read relative to the base.
        if (c == '/' && remaining_starts_with(p, '/')) {
          st = state::special_authority_ignore_slashes;
          ++p;
        } else {
          st = state::relative;
          --p;
        }
        break;

      case state::path_or_authority:
        if (c == '/') {
          st = state::authority;
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::relative:
        // base is never null here: both ways into this state require one.
        u.scheme = base->scheme;
        special = is_special(u.scheme);
        if (c == '/' || (special && c == '\\')) {
          st = state::relative_slash;
        } else {
          // For eof the result equals the base without its fragment. '?' or '#' keeps the base
          // path and replaces what follows.
          copy_authority(u, *base);
          u.path = base->path;
          u.query = base->query;
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != eof) {
            // A path-relative input drops the base's last segment. "c" against "/a/b" gives "/a",
            // and the path state then appends "/c".
            u.query.reset();
            shorten_path(u);
            st = state::path;
            --p;
          }
        }
        break;

      case state::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          st = state::special_authority_ignore_slashes;
        } else if (c == '/') {
          st = state::authority;
        } else {
          // A single leading slash keeps the base authority, and the path starts again from the
          // root, since u.path is still empty.
          copy_authority(u, *base);
          st = state::path;
          --p;
        }
        break;

      case state::special_authority_slashes:
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        st = state::special_authority_ignore_slashes;
        break;

      case state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          st = state::authority;
          --p;
        }
        break;

      case state::authority: {
        // Userinfo runs to the last '@' before the end of the authority; the first ':' in it
        // splits username from password, and every other ':' or '@' is encoded.
        const std::size_t end = authority_end(s, static_cast<std::size_t>(p), special);
        const std::string_view authority =
            s.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p));
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
          const std::string_view userinfo = authority.substr(0, at);
          const std::size_t colon = userinfo.find(':');
          append_encoded(u.username, userinfo.substr(0, colon), userinfo_set);
          if (colon != std::string_view::npos)
            append_encoded(u.password, userinfo.substr(colon + 1), userinfo_set);
          // "user@" with nothing after the '@' has no host and fails.
          if (at + 1 == authority.size()) return fail(empty_host);
          // p lands on the first host byte; the --p below and the loop's ++p return it there.
          p += static_cast<std::ptrdiff_t>(at + 1);
        }
        st = state::host;
        --p;
        break;
      }

      case state::host: {
        // The host runs to a ':' outside brackets or to the end of the authority.
        std::size_t q = static_cast<std::size_t>(p);
        bool inside_brackets = false;
        for (; q < s.size(); ++q) {
          const char b = s[q];
          if (b == ':' && !inside_brackets) break;
          if (b == '/' || b == '?' || b == '#' || (special && b == '\\')) break;
          if (b == '[') inside_brackets = true;
          if (b == ']') inside_brackets = false;
        }
        const std::string_view text =
            s.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p));
        const bool port_follows = q < s.size() && s[q] == ':';
        if (text.empty() && (special || port_follows)) return fail(empty_host);
        auto h = parse_host(text, !special);
        if (!h.error.empty()) return fail(h.error);
        u.host = std::move(h.text);
        u.host_type = h.kind;
        // With a port, p is left on the ':' so the port state starts after it. Otherwise p = q-1
        // makes path_start read the delimiter, or eof.
        if (port_follows) {
          st = state::port;
          p = static_cast<std::ptrdiff_t>(q);
        } else {
          st = state::path_start;
          p = static_cast<std::ptrdiff_t>(q) - 1;
        }
        break;
      }

      case state::port: {
        std::size_t q = static_cast<std::size_t>(p);
        // The digits are accumulated with a check after each one, so "99999" fails on its fifth
        // digit and the value never exceeds 65535. A lone ":" leaves the port unset.
        std::uint32_t port = 0;
        for (; q < s.size() && is_digit(s[q]); ++q) {
          port = port * 10 + static_cast<std::uint32_t>(s[q] - '0');
          if (port > 65535) return fail(bad_port);
        }
        if (q < s.size()) {
          const char b = s[q];
          // A non-delimiter after the digits fails, as in ":80x".
          if (b != '/' && b != '?' && b != '#' && !(special && b == '\\')) return fail(bad_port);
        }
        if (q > static_cast<std::size_t>(p)) {
          auto dflt = default_port(u.scheme);
          if (dflt && *dflt == port)
            u.port.reset();
          else
            u.port = static_cast<std::uint16_t>(port);
        }
        st = state::path_start;
        p = static_cast<std::ptrdiff_t>(q) - 1;
        break;
      }

      case state::file:
        u.scheme = "file";
        special = true;
        // The host is reset on every file URL. Only the base-relative branches below take the
        // base's host.
        u.host.clear();
        u.host_type = host_kind::empty;
        if (c == '/' || c == '\\') {
          st = state::file_slash;
        } else if (base && base->scheme == "file") {
          u.host = base->host;
          u.host_type = base->host_type;
          u.path = base->path;
          u.query = base->query;
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != eof) {
            u.query.reset();
            if (!starts_with_windows_drive_letter(s.substr(p)))
              shorten_path(u);
            else
              u.path.clear();
            st = state::path;
            --p;
          }
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::file_slash:
        if (c == '/' || c == '\\') {
          st = state::file_host;
        } else {
          if (base && base->scheme == "file") {
            u.host = base->host;
            u.host_type = base->host_type;
            std::string_view first = first_segment(base->path);
            if (!starts_with_windows_drive_letter(s.substr(p)) &&
                is_normalized_windows_drive_letter(first)) {
              u.path.push_back('/');
              u.path.append(first);
            }
          }
          st = state::path;
          --p;
        }
        break;

      case state::file_host: {
        std::size_t q = static_cast<std::size_t>(p);
        while (q < s.size() && !is_segment_end(s[q], true)) ++q;
        const std::string_view text =
            s.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p));
        if (is_windows_drive_letter(text)) {
          // "file://C:/x": the drive letter is the first path segment, not a host.
          st = state::path;
          --p;
          break;
        }
        if (!text.empty()) {
          auto h = parse_host(text, false);
          if (!h.error.empty()) return fail(h.error);
          if (h.text != "localhost") {
            u.host = std::move(h.text);
            u.host_type = h.kind;
          }
        }
        st = state::path_start;
        p = static_cast<std::ptrdiff_t>(q) - 1;
        break;
      }

      case state::path_start:
        // Special URLs always enter the path and swallow one leading '/' or '\\'. A non-special
        // URL at eof keeps an empty path without a path state.
        if (special) {
          st = state::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c != eof) {
          st = state::path;
          if (c != '/') --p;
        }
        break;

      case state::path: {
        // One segment per step: scan to its end, then apply the dot-segment rules.
        std::size_t q = static_cast<std::size_t>(p);
        while (q < s.size() && !is_segment_end(s[q], special)) ++q;
        const std::string_view raw =
            s.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p));
        // This shadows the loop's c; it is the delimiter that ends the segment, or eof.
        const int c = q < s.size() ? static_cast<unsigned char>(s[q]) : eof;
        const bool slash = c == '/' || (special && c == '\\');
        // The dot forms hold no byte that the path set encodes, so the raw text decides.
        if (is_double_dot(raw)) {
          shorten_path(u);
          // A final ".." still ends the path with '/': "/a/b/.." becomes "/a" and then "/a/". With
          // a following slash, the next segment adds its own.
          if (!slash) u.path.push_back('/');
        } else if (is_single_dot(raw)) {
          if (!slash) u.path.push_back('/');
        } else {
          const bool first = u.path.empty();
          const std::size_t at = u.path.size();
          u.path.push_back('/');
          append_encoded(u.path, raw, path_set);
          // Only the first segment of a file path is checked: "C|" becomes "C:". at is the index
          // of the pushed '/', so at+2 is the separator byte.
          if (first && u.scheme == "file" &&
              is_windows_drive_letter(std::string_view(u.path).substr(1)))
            u.path[at + 2] = ':';
        }
        if (c == '?') begin_query();
        if (c == '#') begin_fragment();
        // p rests on the delimiter, and the loop's ++p starts the next state, or the next segment,
        // just after it. At the end, p equals n and the loop stops.
        p = static_cast<std::ptrdiff_t>(q);
        break;
      }

      case state::opaque_path: {
        std::size_t q = static_cast<std::size_t>(p);
        while (q < s.size() && s[q] != '?' && s[q] != '#') ++q;
        std::string_view text =
            s.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p));
        // A space right before '?' or '#' is encoded, so the href reads back the same
        // (trailing spaces would be trimmed).
        const bool space_before_end = q < s.size() && !text.empty() && text.back() == ' ';
        if (space_before_end) text.remove_suffix(1);
        append_encoded(u.path, text, c0_control_set);
        if (space_before_end) u.path.append("%20");
        if (q < s.size()) {
          if (s[q] == '?')
            begin_query();
          else
            begin_fragment();
        }
        p = static_cast<std::ptrdiff_t>(q);
        break;
      }

      case state::query: {
        // Everything up to the first '#' is query. Special schemes use their own encode set.
        std::size_t q = s.find('#', static_cast<std::size_t>(p));
        if (q == std::string_view::npos) q = s.size();
        append_encoded(*u.query,
                       s.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p)),
                       special ? special_query_set : query_set);
        if (q < s.size()) begin_fragment();
        p = static_cast<std::ptrdiff_t>(q);
        break;
      }

      case state::fragment:
        // p never exceeds n here. A trailing '#' makes p equal n, and substr(n) gives an empty but
        // present fragment.
        append_encoded(*u.fragment, s.substr(static_cast<std::size_t>(std::min(p, n))),
                       fragment_set);
        p = n;
        break;
    }
    if (p >= n) break;
  }

  // Checked after parsing, because percent-encoding can make the components longer than the input.
  if (total_size(u) > max_length) return fail(too_long);
  return {};
}

}  // namespace

parse_result parse(std::string_view input, const url_record* base) {
  parse_result r;
  // The record is created inside r, so run fills it where it will be returned. On error it is
  // removed and only the error text remains.
  const std::string_view error = run(input, base, r.value.emplace());
  if (!error.empty()) {
    r.value.reset();
    r.error = error;
  }
  return r;
}

parse_result parse(std::string_view input, std::string_view base) {
  // The base text is parsed with no base of its own. Any failure there is reported as the single
  // bad_base error, not as the base's own error.
  parse_result b = parse(base, nullptr);
  if (!b.ok()) return {std::nullopt, std::string(bad_base)};
  return parse(input, &*b.value);
}

}  // namespace whatwg
