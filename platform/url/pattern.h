// URL patterns (the URL Pattern Standard), written in their constructor-string form
// ("https://example.com/*"), parsed once into eight components and matched against the
// components of a parsed URL.
//
// What is not supported, and refused when a pattern is parsed:
//   - regular-expression groups ("(\\d+)", ":id(a|b)"): "regular expression groups are not
//     supported" (the segment and full wildcards, the only regular expressions a pattern
//     needs for named groups and "*", are matched directly);
//   - relative patterns (no scheme) and base URLs.
// Group names are ASCII identifiers; a non-ASCII character ends a name.
//
// Matching is a backtracking walk over the parts, in the order a regular expression of the
// Standard would try them, so captured groups are the Standard's. A component with a
// repeated group ("{/:seg}+") matches only inputs up to max_repeat_input bytes: each
// repetition is a level of recursion, and a page URL is outside input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/url/url.h"

namespace whatwg {

enum class part_type : std::uint8_t { fixed_text, segment_wildcard, full_wildcard };
enum class part_modifier : std::uint8_t { none, optional, zero_or_more, one_or_more };

struct pattern_part {
  part_type type = part_type::fixed_text;
  part_modifier modifier = part_modifier::none;
  std::string value;  // fixed text, canonicalised for its component
  std::string name;   // group name; "0", "1" … for unnamed groups
  std::string prefix;
  std::string suffix;
};

struct pattern_component {
  std::vector<pattern_part> parts;
  char delimiter = 0;  // a segment wildcard stops before it; 0: matches any character
  bool has_repeat = false;
};

inline constexpr std::size_t max_repeat_input = 4096;

// The components in URL order.
enum class url_component : std::uint8_t {
  protocol, username, password, hostname, port, pathname, search, hash
};
inline constexpr std::size_t url_component_count = 8;

struct url_pattern {
  std::array<pattern_component, url_component_count> components;
  const pattern_component& operator[](url_component c) const {
    return components[static_cast<std::size_t>(c)];
  }
};

// Rules a user of patterns can add on top of the Standard.
struct pattern_rules {
  // An absent, empty or "/" pathname and an absent or empty search or hash become "*", so a
  // pattern naming only an origin matches every page of it.
  bool wildcard_unset_tail = false;
};

struct pattern_result {
  std::optional<url_pattern> value;
  std::string error;  // set when value is empty
  bool ok() const { return value.has_value(); }
};

pattern_result parse_url_pattern(std::string_view constructor_string, pattern_rules rules = {});

// The eight component strings of a URL as a pattern matches them.
std::array<std::string, url_component_count> pattern_inputs(const url_record& url);

bool pattern_test(const url_pattern& pattern, const url_record& url);
// Parses the text first; text that is no URL matches nothing.
bool pattern_test(const url_pattern& pattern, std::string_view url);

struct component_match {
  std::string input;
  // Group name and value; no value for a group that took no part in the match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};
std::optional<std::array<component_match, url_component_count>> pattern_exec(
    const url_pattern& pattern, const url_record& url);

// One component alone, for tests: the match of `input`, or nothing.
std::optional<component_match> match_component(const pattern_component& c, std::string_view input);

}  // namespace whatwg
