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

enum class state : std::uint8_t {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority,
  relative, relative_slash, special_authority_slashes, special_authority_ignore_slashes,
  authority, host, port, file, file_slash, file_host, path_start, path, opaque_path, query,
  fragment,
};

constexpr int eof = -1;
constexpr std::size_t max_length = std::numeric_limits<std::uint32_t>::max();

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The path is kept serialised ("/a/b"), so the first segment is what follows the first '/'.
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  std::size_t next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? path.npos : next - 1);
}

void shorten_path(url_record& u) {
  if (u.scheme == "file" && u.path.size() == 3 && u.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(u.path)))
    return;
  std::size_t last = u.path.rfind('/');
  if (last != std::string::npos) u.path.resize(last);
}

void copy_authority(url_record& u, const url_record& b) {
  u.username = b.username;
  u.password = b.password;
  u.host = b.host;
  u.host_type = b.host_type;
  u.port = b.port;
}

std::size_t total_size(const url_record& u) {
  return u.scheme.size() + u.username.size() + u.password.size() + u.host.size() +
         u.path.size() + (u.query ? u.query->size() : 0) + (u.fragment ? u.fragment->size() : 0);
}

parse_result fail(std::string_view text) { return {std::nullopt, std::string(text)}; }

}  // namespace

parse_result parse(std::string_view raw, const url_record* base) {
  if (raw.size() > max_length) return fail(too_long);
  std::string scratch;
  const std::string_view s = prepare_input(raw, scratch);
  const auto n = static_cast<std::ptrdiff_t>(s.size());

  url_record u;
  bool special = false;
  state st = state::scheme_start;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  auto remaining_starts_with = [&](std::ptrdiff_t p, char c) {
    return p + 1 < n && s[p + 1] == c;
  };
  auto begin_query = [&] { u.query.emplace(); st = state::query; };
  auto begin_fragment = [&] { u.fragment.emplace(); st = state::fragment; };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(s[p]) : eof;
    switch (st) {
      case state::scheme_start:
        if (is_alpha(c)) {
          buffer.push_back(lower(c));
          st = state::scheme;
        } else {
          st = state::no_scheme;
          --p;
        }
        break;

      case state::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(lower(c));
        } else if (c == ':') {
          u.scheme = std::move(buffer);
          buffer.clear();
          special = is_special(u.scheme);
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
        u.scheme = base->scheme;
        special = is_special(u.scheme);
        if (c == '/' || (special && c == '\\')) {
          st = state::relative_slash;
        } else {
          copy_authority(u, *base);
          u.path = base->path;
          u.query = base->query;
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != eof) {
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

      case state::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? u.password : u.username,
                           static_cast<unsigned char>(b), userinfo_set);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(empty_host);
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          st = state::host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case state::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(empty_host);
          auto h = parse_host(buffer, !special);
          if (!h.error.empty()) return fail(h.error);
          u.host = std::move(h.text);
          u.host_type = h.kind;
          buffer.clear();
          st = state::port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail(empty_host);
          auto h = parse_host(buffer, !special);
          if (!h.error.empty()) return fail(h.error);
          u.host = std::move(h.text);
          u.host_type = h.kind;
          buffer.clear();
          st = state::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case state::port:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return fail(bad_port);
            }
            auto dflt = default_port(u.scheme);
            if (dflt && *dflt == port)
              u.port.reset();
            else
              u.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          st = state::path_start;
          --p;
        } else {
          return fail(bad_port);
        }
        break;

      case state::file:
        u.scheme = "file";
        special = true;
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

      case state::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            st = state::path;  // the buffer becomes the first path segment
          } else if (buffer.empty()) {
            u.host.clear();
            u.host_type = host_kind::empty;
            st = state::path_start;
          } else {
            auto h = parse_host(buffer, false);
            if (!h.error.empty()) return fail(h.error);
            if (h.text == "localhost") {
              u.host.clear();
              u.host_type = host_kind::empty;
            } else {
              u.host = std::move(h.text);
              u.host_type = h.kind;
            }
            buffer.clear();
            st = state::path_start;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case state::path_start:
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

      case state::path:
        if (c == eof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(u);
            if (!slash) u.path.push_back('/');
          } else if (is_single_dot(buffer)) {
            if (!slash) u.path.push_back('/');
          } else {
            if (u.scheme == "file" && u.path.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            u.path.push_back('/');
            u.path.append(buffer);
          }
          buffer.clear();
          if (c == '?') begin_query();
          if (c == '#') begin_fragment();
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), path_set);
        }
        break;

      case state::opaque_path:
        if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c == ' ') {
          const bool before_query_or_fragment =
              remaining_starts_with(p, '?') || remaining_starts_with(p, '#');
          u.path.append(before_query_or_fragment ? "%20" : " ");
        } else if (c != eof) {
          append_encoded(u.path, static_cast<unsigned char>(c), c0_control_set);
        }
        break;

      case state::query:
        if (c == '#') {
          begin_fragment();
        } else if (c != eof) {
          append_encoded(*u.query, static_cast<unsigned char>(c),
                         special ? special_query_set : query_set);
        }
        break;

      case state::fragment:
        if (c != eof) append_encoded(*u.fragment, static_cast<unsigned char>(c), fragment_set);
        break;
    }
    if (p >= n) break;
  }

  if (total_size(u) > max_length) return fail(too_long);
  return {std::move(u), {}};
}

parse_result parse(std::string_view input, std::string_view base) {
  parse_result b = parse(base, nullptr);
  if (!b.ok()) return fail(bad_base);
  return parse(input, &*b.value);
}

}  // namespace whatwg
