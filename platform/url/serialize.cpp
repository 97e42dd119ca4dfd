// The URL serialiser, the origin, and the URL API's component spellings.
#include "platform/url/url.h"

namespace whatwg {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string href(const url_record& u) {
  std::string out;
  // The extra 16 bytes cover the fixed punctuation: ':' plus "//", ':' and '@' around the
  // credentials, ':' and up to five port digits, or "/.", at most 13 bytes.
  out.reserve(u.scheme.size() + u.username.size() + u.password.size() + u.host.size() +
              u.path.size() + (u.query ? u.query->size() + 1 : 0) +
              (u.fragment ? u.fragment->size() + 1 : 0) + 16);
  out.append(u.scheme);
  out.push_back(':');
  // The credentials and port are written only when there is a host.
  if (u.host_type != host_kind::none) {
    out.append("//");
    // A password alone still gets the '@': an empty username with password "pw" gives
    // "://:pw@host".
    if (!u.username.empty() || !u.password.empty()) {
      out.append(u.username);
      if (!u.password.empty()) {
        out.push_back(':');
        out.append(u.password);
      }
      out.push_back('@');
    }
    out.append(u.host);
    // port holds a value only when one is stored; the scheme's default port is not filled in here.
    if (u.port) {
      out.push_back(':');
      out.append(std::to_string(*u.port));
    }
  } else if (!u.opaque_path && u.path.size() > 1 && u.path[0] == '/' && u.path[1] == '/') {
    // Without "/." a path starting with an empty segment would read back as a host.
    out.append("/.");
  }
  out.append(u.path);
  if (u.query) {
    out.push_back('?');
    out.append(*u.query);
  }
  if (u.fragment) {
    out.push_back('#');
    out.append(*u.fragment);
  }
  return out;
}

std::string origin(const url_record& u) {
  if (u.scheme == "blob") {
    parse_result inner = parse(u.path);
    if (inner.ok() && (inner.value->scheme == "http" || inner.value->scheme == "https"))
      return origin(*inner.value);
    return "null";
  }
  // file and every other scheme give the opaque origin "null".
  if (u.scheme == "http" || u.scheme == "https" || u.scheme == "ws" || u.scheme == "wss" ||
      u.scheme == "ftp")
    return u.scheme + "://" + host_with_port(u);
  return "null";
}

std::string protocol(const url_record& u) { return u.scheme + ":"; }

std::string port_text(const url_record& u) { return u.port ? std::to_string(*u.port) : ""; }

std::string host_with_port(const url_record& u) {
  if (!u.port) return u.host;
  return u.host + ":" + std::to_string(*u.port);
}

std::string hostname(const url_record& u) { return u.host; }

std::string pathname(const url_record& u) { return u.path; }

std::string search(const url_record& u) {
  // An empty query and no query both give "", so "?" alone never appears; hash below works the
  // same way.
  return u.query && !u.query->empty() ? "?" + *u.query : "";
}

std::string hash(const url_record& u) {
  return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : "";
}

}  // namespace whatwg
