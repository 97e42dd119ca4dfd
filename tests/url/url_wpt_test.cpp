// Every case of the public URL test suite (urltestdata.json): a failure must fail, a success
// must give every component and the href, and the href must read back as itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/url/url.h"
#include "tests/url/wpt_data.h"

namespace {

// Holds the verdict of one case; run_case fills it and the test reports it with the case's input
// and base.
struct case_outcome {
  std::string mismatch;  // empty when the case passes
};

std::string describe_components(const whatwg::url_record& u) {
  return "href=" + whatwg::href(u) + " host=" + whatwg::host_with_port(u) + " path=" + u.path;
}

// A case with a string base parses that base first and fails at once if it does not parse; a case
// marked as a failure passes only if parsing fails and checks nothing else.
case_outcome run_case(const nlohmann::json& c) {
  const std::string input = c["input"];
  whatwg::parse_result base;
  if (c["base"].is_string()) {
    base = whatwg::parse(std::string(c["base"]));
    if (!base.ok()) return {"base failed to parse: " + base.error};
  }
  whatwg::parse_result r = whatwg::parse(input, base.ok() ? &*base.value : nullptr);
  // A case without a "failure" key counts as one that must parse.
  if (c.value("failure", false)) {
    if (r.ok()) return {"parsed but should fail: " + describe_components(*r.value)};
    return {};
  }
  if (!r.ok()) return {"failed with \"" + r.error + "\" but should parse"};
  const whatwg::url_record& u = *r.value;
  std::string out;
  // Fields the case leaves out are skipped; every mismatch is appended with "; " so one run
  // reports them all.
  auto check = [&](const char* field, const std::string& got) {
    if (!c.contains(field)) return;
    const std::string want = c[field];
    if (got != want) out += std::string(field) + ": got \"" + got + "\" want \"" + want + "\"; ";
  };
  check("href", whatwg::href(u));
  check("protocol", whatwg::protocol(u));
  check("username", u.username);
  check("password", u.password);
  check("host", whatwg::host_with_port(u));
  check("hostname", whatwg::hostname(u));
  check("port", whatwg::port_text(u));
  check("pathname", whatwg::pathname(u));
  check("search", whatwg::search(u));
  check("hash", whatwg::hash(u));
  check("origin", whatwg::origin(u));

  // The serialisation is a fixed point of the parser.
  whatwg::parse_result again = whatwg::parse(whatwg::href(u));
  // The re-parse takes no base, so the href must stand as an absolute URL on its own.
  if (!again.ok())
    out += "href does not re-parse: " + again.error;
  else if (whatwg::href(*again.value) != whatwg::href(u))
    out += "href re-parses as " + whatwg::href(*again.value);
  return {out};
}

TEST(url_wpt, every_case_of_urltestdata) {
  const nlohmann::json data = url_test::load_wpt_json("urltestdata.json");
  std::size_t cases = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    ++cases;
    const std::string input = c["input"];
    // "(none)" appears only in the failure message, never as a base given to the parser.
    const std::string base = c["base"].is_string() ? std::string(c["base"]) : "(none)";
    case_outcome o = run_case(c);
    EXPECT_TRUE(o.mismatch.empty())
        << "input \"" << input << "\" base " << base << ": " << o.mismatch;
  }
  // Keeps an empty or wrongly read suite file from passing with no case run.
  EXPECT_GT(cases, 0u) << "the suite file holds no cases";
}

}  // namespace
