// Domain to ASCII cases of the public URL test suite (toascii.json), through the whole parser
// as the host of "https://<input>/x" and through the host parser alone.
#include <gtest/gtest.h>

#include "platform/url/host.h"
#include "platform/url/url.h"
#include "tests/url/wpt_data.h"

namespace {

TEST(url_toascii, every_case_as_url_host_and_through_host_parser) {
  const nlohmann::json data = url_test::load_wpt_json("toascii.json");
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    SCOPED_TRACE("input \"" + input + "\"");
    whatwg::parse_result r = whatwg::parse("https://" + input + "/x");
    whatwg::detail::host_result h = whatwg::detail::parse_host(input, false);
    if (c["output"].is_null()) {
      EXPECT_FALSE(r.ok()) << "parsed as host " << r.value->host;
      EXPECT_FALSE(h.error.empty()) << "host parser gave " << h.text;
      continue;
    }
    const std::string want = c["output"];
    EXPECT_TRUE(h.error.empty()) << h.error;
    EXPECT_EQ(h.text, want);
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) continue;  // report every case, not just the first
    EXPECT_EQ(whatwg::host_with_port(*r.value), want);
    EXPECT_EQ(whatwg::href(*r.value), "https://" + want + "/x");
  }
}

}  // namespace
