// Semantic versions (semver.org 2.0.0), as the package information carries them.
#include <charconv>

#include "platform/shell/context.h"

namespace webshell {

namespace {

bool parse_number(std::string_view s, std::uint64_t& out) {
  // Empty text and leading zeros such as "01" are refused; "0" alone passes.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be consumed, so "1x" fails, and a value too large for 64 bits fails with
  // an out-of-range error.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric pre-release ones without leading zeros.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // An empty identifier fails, so "a..b" and a leading or trailing dot are refused.
    if (id.empty()) return false;
    bool digits = true;
    for (char c : id) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                c == '-';
      if (!ok) return false;
      digits = digits && c >= '0' && c <= '9';
    }
    // With numeric_rule, "01" is refused but "0a" passes because it is not all digits. Build
    // identifiers are checked without the rule and may keep leading zeros.
    if (numeric_rule && digits && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

bool parse_semver(std::string_view text, semver& out) {
  semver v;
  std::string_view core = text;
  // The text is cut at the first '+' before it is searched for '-', so a hyphen in build metadata
  // never splits the pre-release. E.g. "1.0.0-rc.1+b-2" gives pre "rc.1" and build "b-2".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return false;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return false;
    core = core.substr(0, dash);
  }
  auto d1 = core.find('.');
  if (d1 == std::string_view::npos) return false;
  auto d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  if (!parse_number(core.substr(0, d1), v.major) ||
      !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return false;
  // out is written only on success; a failed parse leaves it as it was.
  out = std::move(v);
  return true;
}

std::string to_string(const semver& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                  std::to_string(v.patch);
  if (!v.pre.empty()) s += "-" + v.pre;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

int compare_semver(const semver& a, const semver& b) {
  auto three = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = three(a.major, b.major)) return c;
  if (int c = three(a.minor, b.minor)) return c;
  if (int c = three(a.patch, b.patch)) return c;
  // A pre-release ranks below its release.
  if (a.pre.empty() || b.pre.empty())
    return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  // Identifiers are compared one by one. E.g. "alpha.1" against "alpha.beta": "alpha" ties, then
  // the numeric 1 ranks below "beta", giving -1.
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    auto dx = x.find('.'), dy = y.find('.');
    std::string_view ix = x.substr(0, dx), iy = y.substr(0, dy);
    std::uint64_t nx = 0, ny = 0;
    bool numx = parse_number(ix, nx), numy = parse_number(iy, ny);
    int c = 0;
    if (numx && numy) c = three(nx, ny);
    else if (numx != numy) c = numx ? -1 : 1;  // numeric identifiers rank below others
    else c = ix < iy ? -1 : ix > iy ? 1 : 0;
    if (c) return c;
    bool endx = dx == std::string_view::npos, endy = dy == std::string_view::npos;
    // When all shared identifiers tie, the shorter list ranks lower: "alpha" < "alpha.1".
    if (endx || endy) return endx == endy ? 0 : endx ? -1 : 1;
    x.remove_prefix(dx + 1);
    y.remove_prefix(dy + 1);
  }
}

}  // namespace webshell
