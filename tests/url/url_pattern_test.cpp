// URL patterns: the public suite's cases written as one constructor string with string
// inputs, and the two extra rules the command authority adds.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/url/pattern.h"
#include "tests/url/wpt_data.h"

namespace {

using nlohmann::json;

constexpr const char* component_names[] = {"protocol", "username", "password", "hostname",
                                           "port",     "pathname", "search",   "hash"};

bool single_string_case(const json& c) {
  if (!c["pattern"].is_array() || c["pattern"].size() != 1 || !c["pattern"][0].is_string())
    return false;
  if (c.contains("inputs"))
    for (const auto& i : c["inputs"])
      if (!i.is_string()) return false;
  return true;
}

// The whole match as the suite writes it: per component the input and the groups, with
// groups that took no part as null.
json exec_as_json(const whatwg::url_pattern& p, const std::string& input) {
  auto url = whatwg::parse(input);
  if (!url.value) return nullptr;
  auto m = whatwg::pattern_exec(p, *url.value);
  if (!m) return nullptr;
  json out = json::object();
  for (std::size_t i = 0; i < whatwg::url_component_count; ++i) {
    json groups = json::object();
    for (const auto& [name, value] : (*m)[i].groups)
      groups[name] = value ? json(*value) : json(nullptr);
    out[component_names[i]] = {{"input", (*m)[i].input}, {"groups", groups}};
  }
  return out;
}

TEST(UrlPattern, PublicSuiteConstructorStrings) {
  json cases = url_test::load_wpt_json("urlpatterntestdata.json");
  std::vector<std::string> unsupported;
  for (const auto& c : cases) {
    if (!c.is_object() || !single_string_case(c)) continue;
    std::string text = c["pattern"][0];
    SCOPED_TRACE("pattern " + text);
    auto parsed = whatwg::parse_url_pattern(text);
    bool expect_error = c.contains("expected_obj") && c["expected_obj"] == "error";
    if (expect_error) {
      EXPECT_FALSE(parsed.ok()) << "parsed, but the suite expects an error";
      continue;
    }
    if (!parsed.ok() && parsed.error.starts_with("regular expression groups are not supported")) {
      unsupported.push_back(text);
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    if (!c.contains("inputs")) continue;
    const std::string input = c["inputs"][0];
    SCOPED_TRACE("input " + input);
    json got = exec_as_json(*parsed.value, input);
    const json& want = c["expected_match"];
    if (want.is_null()) {
      EXPECT_TRUE(got.is_null()) << got.dump();
      continue;
    }
    ASSERT_FALSE(got.is_null()) << "no match, expected " << want.dump();
    // The suite lists only the components it cares about; the others are "*" and match.
    for (const auto& [name, expected] : want.items()) {
      EXPECT_EQ(got[name]["input"], expected["input"]) << name;
      EXPECT_EQ(got[name]["groups"], expected["groups"]) << name;
    }
  }
  for (const auto& u : unsupported) std::cout << "[ unsupported: regexp group ] " << u << "\n";
}

// The authority's rules: an absent, empty or "/" path and an absent or empty search or hash
// match anything; the scheme, host and port still have to be the pattern's.
TEST(UrlPattern, WildcardTailRules) {
  struct row {
    const char* pattern;
    const char* url;
    bool match;
  };
  const row rows[] = {
      {"https://drelk.app", "https://drelk.app/", true},
      {"https://drelk.app", "https://drelk.app/a/b/c?x=1#frag", true},
      {"https://drelk.app/", "https://drelk.app/deep/path", true},
      {"https://drelk.app/*", "https://drelk.app/deep/path?q#f", true},
      {"https://drelk.app/*", "https://drelk.app", true},
      {"https://drelk.app", "http://drelk.app/", false},
      {"https://drelk.app", "https://drelk.app:8443/", false},
      {"https://drelk.app", "https://drelk.app.evil.example/", false},
      {"https://drelk.app", "https://evil.example/?https://drelk.app", false},
      {"https://drelk.app", "https://user@drelk.app/", true},
      {"https://drelk.app:443", "https://drelk.app/", true},
      {"https://127.0.0.1:47443", "https://127.0.0.1:47443/x", true},
      {"https://127.0.0.1:47443", "https://127.0.0.1:47444/x", false},
      {"ipc://localhost", "ipc://localhost/", true},
      {"ipc://localhost/*", "ipc://localhost/cmd", true},
      {"ipc://localhost", "ipc://other/", false},
      {"https://drelk.app/app/*", "https://drelk.app/other", false},
      {"https://drelk.app?x=1", "https://drelk.app/?x=1", true},
      {"https://drelk.app?x=1", "https://drelk.app/?x=2", false},
      {"https://drelk.app#top", "https://drelk.app/?any#top", true},
      {"https://*.drelk.app", "https://a.drelk.app/", true},
      {"https://*.drelk.app", "https://drelk.app/", false},
  };
  for (const auto& r : rows) {
    auto p = whatwg::parse_url_pattern(r.pattern, {.wildcard_unset_tail = true});
    ASSERT_TRUE(p.ok()) << r.pattern << ": " << p.error;
    EXPECT_EQ(whatwg::pattern_test(*p.value, std::string_view(r.url)), r.match)
        << r.pattern << " against " << r.url;
  }
}

// Without the rules a bare origin keeps the Standard's meaning: only the empty path.
TEST(UrlPattern, StandardMeaningWithoutTheRules) {
  auto p = whatwg::parse_url_pattern("https://drelk.app/");
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_TRUE(whatwg::pattern_test(*p.value, std::string_view("https://drelk.app/")));
  EXPECT_FALSE(whatwg::pattern_test(*p.value, std::string_view("https://drelk.app/x")));
}

TEST(UrlPattern, RefusedPatterns) {
  struct row {
    const char* pattern;
    const char* error_start;
  };
  const row rows[] = {
      {"/relative", "a URL pattern needs a scheme"},
      {"https://drelk.app/:id(\\d+)", "regular expression groups are not supported"},
      {"https://drelk.app/:a/:a", "duplicate group name"},
      {"https://drelk.app:99999", "invalid text"},
      {"https://drelk.app/{", "invalid pattern syntax"},
      {"https://dr elk.app", "invalid text"},
  };
  for (const auto& r : rows) {
    auto p = whatwg::parse_url_pattern(r.pattern, {.wildcard_unset_tail = true});
    ASSERT_FALSE(p.ok()) << r.pattern;
    EXPECT_TRUE(p.error.starts_with(r.error_start)) << r.pattern << ": " << p.error;
  }
}

// A repeated group is a level of recursion per repetition: past the limit it matches
// nothing rather than risk the stack; a plain wildcard has no such limit.
TEST(UrlPattern, LongInputs) {
  std::string long_path = "https://drelk.app/" + std::string(200000, 'a');
  auto star = whatwg::parse_url_pattern("https://drelk.app/*");
  ASSERT_TRUE(star.ok());
  EXPECT_TRUE(whatwg::pattern_test(*star.value, std::string_view(long_path)));
  auto repeated = whatwg::parse_url_pattern("https://drelk.app/x{/:seg}+");
  ASSERT_TRUE(repeated.ok()) << repeated.error;
  EXPECT_TRUE(whatwg::pattern_test(*repeated.value, std::string_view("https://drelk.app/x/a/b/c")));
  std::string many = "https://drelk.app/x";
  for (int i = 0; i < 3000; ++i) many += "/a";
  EXPECT_FALSE(whatwg::pattern_test(*repeated.value, std::string_view(many)));
}

}  // namespace
