/*
 * Opens a link from the page in the browser after trimming Unicode white space, checking the raw
 * text, parsing it and allowing only the http and https schemes. The trimmed text goes to the
 * platform opener first. If that fails, the fallback tool's argument prefix runs with the URL
 * appended; a mutex guards the prefix so tests can swap it.
 */
#include "src/external_link.h"

#include <mutex>

#include "platform/facilities/opener.h"
#include "platform/facilities/spawn.h"
#include "platform/text/utf8.h"
#include "platform/url/url.h"

namespace drelk {

namespace {

std::mutex fallback_mu;
std::vector<std::string> fallback_prefix;  // empty: gio open

std::vector<std::string> fallback_tool() {
  std::lock_guard lock(fallback_mu);
  return fallback_prefix.empty() ? std::vector<std::string>{"gio", "open"} : fallback_prefix;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

// Strips decoded code points from the front, then from the back, and stops at the first invalid
// UTF-8 sequence on either side, so malformed bytes at an edge are kept.
std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    utf8::step c = utf8::decode(s);
    if (!c.valid || !is_white_space(c.code_point)) break;
    s.remove_prefix(c.length);
  }
  while (!s.empty()) {
    utf8::step c = utf8::decode_last(s);
    if (!c.valid || !is_white_space(c.code_point)) break;
    s.remove_suffix(c.length);
  }
  return s;
}

void set_fallback_tool_for_testing(std::vector<std::string> argv_prefix) {
  std::lock_guard lock(fallback_mu);
  fallback_prefix = std::move(argv_prefix);
}

webshell::status open_external_url(std::string_view url) {
  std::string_view trimmed = trim_white_space(url);
  if (trimmed.empty()) return webshell::status::failure("URL is empty.");
  // What the parser would strip or remove must not reach the tools unchecked.
  if (auto checked = opener::check_link_text(trimmed); !checked) return checked;
  auto parsed = whatwg::parse(trimmed);
  if (!parsed.value) return webshell::status::failure(parsed.error);
  if (parsed.value->scheme != "http" && parsed.value->scheme != "https")
    return webshell::status::failure("Only http and https URLs are allowed.");

  // The trimmed text as the page wrote it, not the parser's normalised form.
  auto opened = opener::open_url(trimmed);
  if (opened) return opened;
  auto argv = fallback_tool();
  argv.emplace_back(trimmed);
  auto r = facilities::run_and_wait(argv, facilities::child_streams::inherit);
  if (r.started && r.exited && r.code == 0) return webshell::status::success();
  // When the fallback also fails, the caller gets the opener's own failure, not anything from the
  // tool.
  return opened;
}

}  // namespace drelk
