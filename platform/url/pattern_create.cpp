// URL patterns: the constructor-string parser, the canonicalising callbacks of each
// component and the compiling of the eight components.
#include <array>

#include "platform/url/input.h"
#include "platform/url/pattern_tokens.h"
#include "platform/url/percent.h"

namespace whatwg {

namespace {

using detail::token;
using detail::token_type;

// One entry per component, in url_component order. An absent entry means the constructor string
// never set that component, and it later becomes "*".
constexpr std::size_t n_components = url_component_count;
using init = std::array<std::optional<std::string>, n_components>;

constexpr std::size_t idx(url_component c) { return static_cast<std::size_t>(c); }

// ---- Canonicalising callbacks: each validates and encodes one piece of fixed text.

using encoded = std::optional<std::string>;

// Validates by parsing "<v>://dummy.test". The result is the parsed scheme, lower-cased by the
// scheme state: "HTTP" gives "http". A value with a byte the scheme state rejects, such as "ht
// tp", has no base to fall back on and fails.
encoded canon_protocol(std::string_view v) {
  if (v.empty()) return std::string();
  auto r = parse(std::string(v) + "://dummy.test");
  if (!r.value) return std::nullopt;
  return r.value->scheme;
}

// Percent-encodes with the userinfo set and never fails.
encoded canon_userinfo(std::string_view v) {
  std::string out;
  detail::append_encoded(out, v, detail::userinfo_set);
  return out;
}

bool is_forbidden_host_code_point(char c) {
  // The explicit length is needed because the literal starts with a NUL, which would otherwise end
  // the view at size zero.
  static constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return forbidden.find(c) != std::string_view::npos;
}

encoded canon_hostname(std::string_view v) {
  // As the URL parser's host state under a state override: the host ends before a path,
  // query or fragment delimiter.
  v = v.substr(0, v.find_first_of("/?#"));
  if (v.empty()) return std::string();
  // Checked before any parsing, so "a:b" or "a@b" is refused even though a full URL parse would
  // read them as port or userinfo.
  for (char c : v)
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  if (detail::is_ascii(v)) {
    // A piece of a host name, which may be a lone label or a number: lower-cased only,
    // never read as an IPv4 address.
    std::string out(v);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Non-ASCII text goes through a full URL parse, and the resulting host is taken as the canonical
  // form.
  auto r = parse("https://" + std::string(v) + "/");
  if (!r.value) return std::nullopt;
  return r.value->host;
}

// Accepts only hex digits, brackets and colons, lower-cased. The address structure is not checked,
// so "[::1]" passes and "[::G]" is refused.
encoded canon_ipv6_hostname(std::string_view v) {
  std::string out;
  for (char c : v) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return std::nullopt;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

encoded canon_port(std::string_view v) {
  if (v.empty()) return std::string();
  unsigned long n = 0;
  for (char c : v) {
    // Stricter than the URL parser's port state, which stops at the first non-digit: a
    // pattern with trailing text is refused rather than read as a shorter port.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > 65535) return std::nullopt;
  }
  // The number is re-serialised, so "080" becomes "80". An empty value stays empty.
  return std::to_string(n);
}

encoded canon_pathname(std::string_view v) {
  if (v.empty()) return std::string();
  bool leading_slash = v[0] == '/';
  // A relative piece of path gets "/-" in front so the dummy URL has a segment to hold it, and the
  // first two bytes of the result are cut away. "foo" becomes "/-foo", then "foo".
  std::string modified = leading_slash ? "" : "/-";
  // As the path state under a state override: '?' and '#' are path text, not delimiters.
  for (char c : v) {
    // The escaped forms keep the URL parser from ending the path at these bytes.
    if (c == '?') modified += "%3F";
    else if (c == '#') modified += "%23";
    else modified += c;
  }
  // A URL whose scheme is not special: backslashes stay path text, as they do in the
  // dummy URL the Standard parses into.
  auto r = parse("x://h" + modified);
  if (!r.value) return std::nullopt;
  std::string path = r.value->path;
  if (!leading_slash) path = path.size() >= 2 ? path.substr(2) : std::string();
  return path;
}

// For non-special schemes the pathname is encoded as an opaque path would be, without dot-segment
// handling.
encoded canon_opaque_pathname(std::string_view v) {
  std::string out;
  detail::append_encoded(out, v, detail::c0_control_set);
  return out;
}

// Always uses the non-special query set, whatever the scheme.
encoded canon_search(std::string_view v) {
  std::string out;
  detail::append_encoded(out, v, detail::query_set);
  return out;
}

encoded canon_hash(std::string_view v) {
  std::string out;
  detail::append_encoded(out, v, detail::fragment_set);
  return out;
}

// ---- Compiling one component.

struct compiled {
  std::optional<pattern_component> value;
  std::string error;
};

// Turns one component's text into parts through parse_pattern_string, which calls `encode` on each
// piece of fixed text. On failure that function fills the error, and value stays empty.
compiled compile(std::string_view input, const detail::encoding_callback& encode,
                 detail::part_options options) {
  compiled out;
  auto parts = detail::parse_pattern_string(input, options, encode, out.error);
  if (!parts) return out;
  pattern_component c;
  c.parts = std::move(*parts);
  c.delimiter = options.delimiter;
  for (const auto& p : c.parts)
    if (p.modifier == part_modifier::zero_or_more || p.modifier == part_modifier::one_or_more)
      c.has_repeat = true;
  out.value = std::move(c);
  return out;
}

// A protocol pattern counts as special if it matches any special scheme name, so "http*" and "*"
// are both special.
bool matches_special_scheme(const pattern_component& protocol) {
  for (std::string_view s : {"ftp", "file", "http", "https", "ws", "wss"})
    if (match_component(protocol, s)) return true;
  return false;
}

bool hostname_is_ipv6(std::string_view p) {
  if (p.size() < 2) return false;
  // An opening bracket may also be written escaped, as "\\[" or as "{[", and still selects the
  // IPv6 callback.
  return p[0] == '[' || ((p[0] == '{' || p[0] == '\\') && p[1] == '[');
}

// ---- The constructor-string parser.

enum class state : std::uint8_t {
  init, protocol, authority, username, password, hostname, port, pathname, search, hash, done
};

// Walks the tokens while keeping the start of the current component. When a delimiter is seen,
// change_state stores the tokens between that start and the current one as the component. rewind
// goes back to the start to read the same tokens again in another state, for example once an
// authority proves to hold no '@'.
class constructor_parser {
 public:
  constructor_parser(std::string_view input, std::vector<token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  std::optional<init> run(std::string& error) {
    while (index_ < tokens_.size()) {
      // Reset on each step. change_state and rewind set it to 0, so index_ stays on the token they
      // chose.
      increment_ = 1;
      if (tokens_[index_].type == token_type::end) {
        if (state_ == state::init) {
          // No ':' was seen, so the whole input is read again as pathname, search or hash.
          // parse_url_pattern then refuses the result for lacking a protocol.
          rewind();
          if (is_hash_prefix()) change_state(state::hash, 1);
          else if (is_search_prefix()) change_state(state::search, 1);
          else change_state(state::pathname, 0);
          index_ += increment_;
          continue;
        }
        if (state_ == state::authority) {
          // An authority that reached the end without '@' or a delimiter is all hostname.
          rewind_and_set(state::hostname);
          index_ += increment_;
          continue;
        }
        // Stores the component still open and stops.
        change_state(state::done, 0);
        break;
      }
      if (tokens_[index_].type == token_type::open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      // Inside a group, no token ends a component. The close token itself goes on to the switch.
      if (group_depth_ > 0) {
        if (tokens_[index_].type == token_type::close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case state::init:
          // The first ':' shows that a scheme exists, so the input is read again from its start as
          // the protocol.
          if (is_char(index_, ":")) rewind_and_set(state::protocol);
          break;
        case state::protocol:
          if (is_char(index_, ":")) {
            if (!compute_special(error)) return std::nullopt;
            state next = state::pathname;
            std::size_t skip = 1;
            // "://" skips its three tokens into the authority. A special scheme without slashes,
            // as in "https:a.com", also has an authority. Others, such as "data:x", go straight to
            // the path.
            if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
              next = state::authority;
              skip = 3;
            } else if (special_) {
              next = state::authority;
            }
            change_state(next, skip);
          }
          break;
        case state::authority:
          // An '@' means userinfo exists, so the authority is read again as the username. A
          // delimiter seen first means the authority is all hostname.
          if (is_char(index_, "@")) rewind_and_set(state::username);
          else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix())
            rewind_and_set(state::hostname);
          break;
        case state::username:
          if (is_char(index_, ":")) change_state(state::password, 1);
          else if (is_char(index_, "@")) change_state(state::hostname, 1);
          break;
        case state::password:
          if (is_char(index_, "@")) change_state(state::hostname, 1);
          break;
        case state::hostname:
          // The bracket depth keeps the colons of an IPv6 literal from starting a port. A skip of
          // 0 at '/' keeps the slash in the pathname.
          if (is_char(index_, "[")) ++ipv6_depth_;
          else if (is_char(index_, "]")) --ipv6_depth_;
          else if (is_char(index_, ":") && ipv6_depth_ == 0) change_state(state::port, 1);
          else if (is_char(index_, "/")) change_state(state::pathname, 0);
          else if (is_search_prefix()) change_state(state::search, 1);
          else if (is_hash_prefix()) change_state(state::hash, 1);
          break;
        case state::port:
          if (is_char(index_, "/")) change_state(state::pathname, 0);
          else if (is_search_prefix()) change_state(state::search, 1);
          else if (is_hash_prefix()) change_state(state::hash, 1);
          break;
        case state::pathname:
          if (is_search_prefix()) change_state(state::search, 1);
          else if (is_hash_prefix()) change_state(state::hash, 1);
          break;
        case state::search:
          if (is_hash_prefix()) change_state(state::hash, 1);
          break;
        case state::hash:
        case state::done:
          break;
      }
      index_ += increment_;
    }
    // An explicit host with no port means the empty port, not a wildcard.
    if (result_[idx(url_component::hostname)] && !result_[idx(url_component::port)])
      result_[idx(url_component::port)] = "";
    return result_;
  }

 private:
  // init, authority and done own no component, so leaving them stores nothing.
  static std::optional<std::size_t> slot(state s) {
    switch (s) {
      case state::protocol: return idx(url_component::protocol);
      case state::username: return idx(url_component::username);
      case state::password: return idx(url_component::password);
      case state::hostname: return idx(url_component::hostname);
      case state::port: return idx(url_component::port);
      case state::pathname: return idx(url_component::pathname);
      case state::search: return idx(url_component::search);
      case state::hash: return idx(url_component::hash);
      default: return std::nullopt;
    }
  }

  void change_state(state next, std::size_t skip) {
    if (auto s = slot(state_)) result_[*s] = component_string();
    auto in = [&](std::initializer_list<state> l) {
      for (state x : l)
        if (x == state_) return true;
      return false;
    };
    auto is = [&](std::initializer_list<state> l) {
      for (state x : l)
        if (x == next) return true;
      return false;
    };
    auto& r = result_;
    if (state_ != state::init && next != state::done) {
      if (in({state::protocol, state::authority, state::username, state::password}) &&
          is({state::port, state::pathname, state::search, state::hash}) &&
          !r[idx(url_component::hostname)])
        r[idx(url_component::hostname)] = "";
      if (in({state::protocol, state::authority, state::username, state::password,
              state::hostname, state::port}) &&
          is({state::search, state::hash}) && !r[idx(url_component::pathname)])
        r[idx(url_component::pathname)] = special_ ? "/" : "";
      if (in({state::protocol, state::authority, state::username, state::password,
              state::hostname, state::port, state::pathname}) &&
          next == state::hash && !r[idx(url_component::search)])
        r[idx(url_component::search)] = "";
    }
    state_ = next;
    // skip drops the separator tokens, such as ':' or '@', so they are not part of the next
    // component.
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(state s) {
    rewind();
    state_ = s;
  }

  const token& safe_token(std::size_t i) const {
    // Lookahead past the end reads the last token instead of going out of range.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  bool is_char(std::size_t i, std::string_view value) const {
    const token& t = safe_token(i);
    // Both the text and a character-like type must match, so a name or wildcard token with the
    // same text does not count.
    if (t.value != value) return false;
    return t.type == token_type::chr || t.type == token_type::escaped_chr ||
           t.type == token_type::invalid_chr;
  }

  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    token_type prev = safe_token(index_ - 1).type;
    // A '?' right after a name, regexp, group close or asterisk is a modifier ("/:id?"), not the
    // start of the search.
    return !(prev == token_type::name || prev == token_type::regexp ||
             prev == token_type::close || prev == token_type::asterisk);
  }
  bool is_hash_prefix() const { return is_char(index_, "#"); }

  std::string component_string() const {
    // The text between the start token's byte offset and the current token's offset, without the
    // current token.
    std::size_t from = safe_token(component_start_).index, to = tokens_[index_].index;
    return std::string(input_.substr(from, to - from));
  }

  bool compute_special(std::string& error) {
    // A protocol text that is not a valid pattern fails the whole parse, with the pattern parser's
    // error.
    auto c = compile(component_string(), canon_protocol, {});
    if (!c.value) {
      error = c.error;
      return false;
    }
    special_ = matches_special_scheme(*c.value);
    return true;
  }

  // Must outlive the parser. parse_url_pattern passes its repaired copy.
  std::string_view input_;
  std::vector<token> tokens_;
  init result_;
  // increment_ is how far the loop moves after each step, and 0 after a state change or rewind.
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, ipv6_depth_ = 0;
  bool special_ = false;
  state state_ = state::init;
};

}  // namespace

pattern_result parse_url_pattern(std::string_view constructor_string, pattern_rules rules) {
  pattern_result out;
  auto fail = [&](std::string text) {
    out.error = std::move(text);
    // The moved result has no value and carries the error text.
    return std::move(out);
  };
  // The tokenizer receives the text with each ill-formed UTF-8 sequence replaced by U+FFFD.
  std::string repaired = detail::repair_utf8(constructor_string);
  std::string error;
  auto tokens = detail::tokenize(repaired, detail::tokenize_policy::lenient, error);
  if (!tokens) return fail(error);
  auto parsed = constructor_parser(repaired, std::move(*tokens)).run(error);
  if (!parsed) return fail(error);
  init& in = *parsed;
  if (!in[idx(url_component::protocol)]) return fail("a URL pattern needs a scheme");

  // As a pattern's init is processed: the separators the parser left on are dropped.
  auto strip = [](std::optional<std::string>& v, char c, bool leading) {
    // Absent or empty values are left alone, and at most one separator is removed.
    if (!v || v->empty()) return;
    if (leading && v->front() == c) v->erase(0, 1);
    if (!leading && v->back() == c) v->pop_back();
  };
  strip(in[idx(url_component::protocol)], ':', false);
  strip(in[idx(url_component::search)], '?', true);
  strip(in[idx(url_component::hash)], '#', true);

  if (rules.wildcard_unset_tail) {
    auto& path = in[idx(url_component::pathname)];
    if (!path || path->empty() || *path == "/") path = "*";
    for (auto c : {url_component::search, url_component::hash}) {
      auto& v = in[idx(c)];
      if (!v || v->empty()) v = "*";
    }
  }
  // Anything still unset, such as username or password, matches everything.
  for (auto& v : in)
    if (!v) v = "*";
  const std::string& protocol = *in[idx(url_component::protocol)];
  if (is_special(protocol)) {
    auto port = default_port(protocol);
    if (port && *in[idx(url_component::port)] == std::to_string(*port))
      in[idx(url_component::port)] = "";
  }

  url_pattern p;
  // Compiles one component into `p`, or keeps the error. The || chain stops at the first failure.
  auto put = [&](url_component c, const detail::encoding_callback& encode,
                 detail::part_options options) {
    auto r = compile(*in[idx(c)], encode, options);
    if (!r.value) {
      error = r.error;
      return false;
    }
    p.components[idx(c)] = std::move(*r.value);
    return true;
  };
  // The first field is the delimiter that a segment wildcard stops before: '.' in hostnames, '/'
  // in paths, and none elsewhere.
  const detail::part_options plain{}, host{'.', 0}, path{'/', '/'};
  if (!put(url_component::protocol, canon_protocol, plain) ||
      !put(url_component::username, canon_userinfo, plain) ||
      !put(url_component::password, canon_userinfo, plain) ||
      !put(url_component::hostname,
           hostname_is_ipv6(*in[idx(url_component::hostname)]) ? canon_ipv6_hostname
                                                                 : canon_hostname,
           host) ||
      !put(url_component::port, canon_port, plain))
    return fail(error);
  // Decided from the compiled protocol pattern, so it needs the protocol to have compiled first.
  // Only special schemes get URL-style path handling with '/' segments.
  bool special = matches_special_scheme(p[url_component::protocol]);
  if (!put(url_component::pathname, special ? canon_pathname : canon_opaque_pathname,
           special ? path : plain) ||
      !put(url_component::search, canon_search, plain) ||
      !put(url_component::hash, canon_hash, plain))
    return fail(error);
  out.value = std::move(p);
  return out;
}

}  // namespace whatwg
