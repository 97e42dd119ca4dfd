// Parsing of the bridge script's messages. Everything here is reached by page-controlled
// text, so every failure is a value and nothing throws out.
#include "platform/shell/gtk/bridge_message.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "platform/shell/json_reader.h"
#include "platform/shell/refusal.h"
#include "platform/text/base64.h"
#include "platform/url/url.h"

namespace webshell::gtk {

using nlohmann::json;

namespace {

result<std::vector<std::uint8_t>> bytes_of(const json& v) {
  if (v.is_string()) {
    auto b = base64::decode(v.get_ref<const std::string&>(), base64::padding::optional);
    if (!b) return webshell::failure("bytes are not valid base64");
    return std::move(*b);
  }
  if (v.is_array()) {
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (auto& e : v) {
      if (!e.is_number_unsigned() || e.get<std::uint64_t>() > 255)
        return webshell::failure("bytes must be numbers from 0 to 255");
      out.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
    }
    return out;
  }
  return webshell::failure("bytes must be a base64 string or an array");
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// A string that needs no unescaping: printable ASCII up to the closing quote.
bool take_plain_string(std::string_view& s, std::string_view& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      out = s.substr(0, i);
      s.remove_prefix(i + 1);
      return true;
    }
    if (c < 0x20 || c > 0x7e || c == '\\') return false;
  }
  return false;
}

}  // namespace

// The bridge script's own spelling, {"key":"<hex>","cmd":"<printable ASCII>" followed by
// ,"payload":<JSON>} or ,"bytes":"<base64>"} or }, read without building a document for the
// envelope. Anything else, and anything this cannot finish, is left to the full parser,
// which gives the same outcome for the same text.
std::optional<bridge_request> parse_bridge_request_fast(std::string_view s) {
  std::string_view key, cmd;
  if (!take(s, "{\"key\":\"") || !take_plain_string(s, key) || !take(s, ",\"cmd\":\"") ||
      !take_plain_string(s, cmd) || cmd.empty())
    return std::nullopt;
  bridge_request r;
  if (s == "}") {
    r.payload = json::object();
  } else if (take(s, ",\"payload\":")) {
    if (!s.ends_with('}')) return std::nullopt;
    std::string_view text = s.substr(0, s.size() - 1);
    // The page's default arguments, on most calls: nothing to parse.
    if (text == "{}") {
      r.payload = json::object();
      r.key = key;
      r.command = cmd;
      return r;
    }
    auto payload = webshell::read_json(text);
    if (!payload) return std::nullopt;
    r.payload = std::move(payload.value().value);
    r.wide_integers = std::move(payload.value().wide_integers);
  } else if (take(s, ",\"bytes\":\"")) {
    std::string_view b;
    if (!take_plain_string(s, b) || s != "}") return std::nullopt;
    auto bytes = base64::decode(b, base64::padding::optional);
    if (!bytes) return std::nullopt;
    r.payload = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  r.key = key;
  r.command = cmd;
  return r;
}

result<bridge_request> parse_bridge_request(std::string_view text) {
  if (auto fast = parse_bridge_request_fast(text)) return std::move(*fast);
  return parse_bridge_request_full(text);
}

result<bridge_request> parse_bridge_request_full(std::string_view text) {
  // The envelope is one level more than its payload.
  webshell::json_options opts;
  opts.max_depth = webshell::max_json_depth + 1;
  opts.members_of = "payload";
  auto read = webshell::read_json(text, opts);
  if (!read) {
    if (read.error() == webshell::too_deep_reason())
      return webshell::failure("invalid bridge message: payload " + read.error());
    return webshell::failure("invalid bridge message: not JSON");
  }
  json& msg = read.value().value;
  if (!msg.is_object()) return webshell::failure("invalid bridge message: not an object");
  bridge_request r;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return webshell::failure("invalid bridge message: no command");
  // The parsed document is thrown away: its strings are moved out, not copied.
  r.command = std::move(cmd->get_ref<std::string&>());
  if (auto key = msg.find("key"); key != msg.end() && key->is_string())
    r.key = std::move(key->get_ref<std::string&>());
  auto bytes = msg.find("bytes");
  auto payload = msg.find("payload");
  if (bytes != msg.end() && payload != msg.end())
    return webshell::failure("invalid bridge message: both payload and bytes");
  if (bytes != msg.end()) {
    auto b = bytes_of(*bytes);
    if (!b) return webshell::failure("invalid bridge message: " + b.error());
    r.payload = std::move(b.value());
  } else {
    // An absent payload is the page's default argument object.
    r.payload = payload != msg.end() ? std::move(*payload) : json::object();
    r.wide_integers = std::move(read.value().wide_integers);
  }
  return r;
}

std::string reply_text(bool ok, const json& value) {
  std::string r = ok ? std::string() : std::string(1, ' ');
  nlohmann::detail::serializer<json> out(nlohmann::detail::output_adapter<char>(r), ' ',
                                         json::error_handler_t::replace);
  out.dump(value, false, false, 0);
  return r;
}

bool is_answer_text(std::string_view json_text) {
  if (json_text.empty()) return false;
  char c = json_text.front();
  return c != ' ' && c != '\t' && c != '\n' && c != '\r';
}

std::string refusal_text(std::string_view command) { return webshell::not_allowed_text(command); }

std::string make_page_key() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // The kernel's generator does not fail once seeded; never hand out a guessable key.
    if (n <= 0) return std::string();
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  char buf[3];
  for (unsigned char c : raw) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

bool key_matches(std::string_view current, std::string_view given) {
  if (current.empty() || current.size() != given.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < current.size(); ++i)
    diff |= static_cast<unsigned char>(current[i] ^ given[i]);
  return diff == 0;
}

bool same_origin(std::string_view a, std::string_view b) {
  auto x = whatwg::parse(a), y = whatwg::parse(b);
  if (!x.value || !y.value) return false;
  const whatwg::url_record &u = *x.value, &v = *y.value;
  if (u.opaque_path || v.opaque_path || u.host_type == whatwg::host_kind::none ||
      v.host_type == whatwg::host_kind::none)
    return false;
  return u.scheme == v.scheme && u.host == v.host && u.port == v.port;
}

}  // namespace webshell::gtk
