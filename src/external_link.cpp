#include "src/external_link.h"

#include <mutex>

#include "platform/facilities/opener.h"
#include "platform/facilities/spawn.h"
#include "platform/url/url.h"

namespace drelk {

namespace {

std::mutex fallback_mu;
std::vector<std::string> fallback_prefix;  // empty: gio open

std::vector<std::string> fallback_tool() {
  std::lock_guard lock(fallback_mu);
  return fallback_prefix.empty() ? std::vector<std::string>{"gio", "open"} : fallback_prefix;
}

// Length of the White_Space character at the start (or end) of s, 0 when there is none.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (s.size() >= 2 && c == 0xC2) {
    unsigned char d = static_cast<unsigned char>(s[1]);
    if (d == 0x85 || d == 0xA0) return 2;
  }
  if (s.size() >= 3) {
    unsigned b1 = c, b2 = static_cast<unsigned char>(s[1]), b3 = static_cast<unsigned char>(s[2]);
    unsigned cp = ((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    if ((b1 & 0xF0) == 0xE0 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80 &&
        (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000))
      return 3;
  }
  return 0;
}

std::size_t space_at_back(std::string_view s) {
  for (std::size_t len : {1u, 2u, 3u}) {
    if (s.size() < len) break;
    std::string_view tail = s.substr(s.size() - len);
    if (space_at_front(tail) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  while (std::size_t n = space_at_front(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_back(s)) s.remove_suffix(n);
  return s;
}

void set_fallback_tool_for_testing(std::vector<std::string> argv_prefix) {
  std::lock_guard lock(fallback_mu);
  fallback_prefix = std::move(argv_prefix);
}

webshell::status open_external_url(std::string_view url) {
  std::string_view trimmed = trim_white_space(url);
  if (trimmed.empty()) return webshell::status::failure("URL is empty.");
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
  return opened;
}

}  // namespace drelk
