// Punycode both ways: the RFC 3492 samples, the inputs that must be refused, and labels far
// beyond DNS length (the URL Standard sets no limit), which the parser must still finish.
#include <gtest/gtest.h>

#include <string>

#include "platform/url/punycode.h"
#include "platform/url/url.h"

namespace {

using whatwg::detail::punycode_decode;
using whatwg::detail::punycode_encode;

struct sample {
  std::u32string text;
  const char* encoded;
};

class punycode_sample : public testing::TestWithParam<sample> {};

TEST_P(punycode_sample, encodes_and_decodes) {
  const sample& s = GetParam();
  std::string encoded;
  ASSERT_TRUE(punycode_encode(s.text, encoded));
  EXPECT_EQ(encoded, s.encoded);
  std::u32string decoded;
  ASSERT_TRUE(punycode_decode(s.encoded, decoded));
  EXPECT_TRUE(decoded == s.text);
}

INSTANTIATE_TEST_SUITE_P(
    rfc3492, punycode_sample,
    testing::Values(
        sample{U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639"
               U"\u0631\u0628\u064A\u061F",
               "egbpdaj6bu4bxfgehfvwxn"},
        sample{U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
               "ihqwcrb4cv8a8dqg056pqjye"},
        sample{U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
        sample{U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
        sample{U"a\u2020--", "a---kp0a"},  // the '-' of the text is basic too
        sample{U"-\u2020", "--xhn"}));

TEST(punycode, refuses_malformed_input) {
  for (const char* bad : {"ls8h=",                       // '=' is no digit
                          "zzzzzzzzzzzzzzzzzzzzzzzzzz",  // overflows
                          "\xC3\xA9-abc",                // non-basic before the delimiter
                          "ab-b",                        // a digit run cut short
                          "-zca",                        // a '-' with nothing before it
                          "-"}) {                        //   is no delimiter but a bad digit
    std::u32string out;
    EXPECT_FALSE(punycode_decode(bad, out)) << bad;
  }
}

// 65,000 distinct code points: the textbook encoder and decoder are quadratic in this.
TEST(punycode, long_labels_round_trip) {
  std::u32string label;
  for (char32_t c = 0x4E00; c < 0x9F00; ++c) label.push_back(c);
  for (char32_t c = 0x20000; c < 0x2A000; ++c) label.push_back(c);
  std::string encoded;
  ASSERT_TRUE(punycode_encode(label, encoded));
  std::u32string decoded;
  ASSERT_TRUE(punycode_decode(encoded, decoded));
  EXPECT_TRUE(decoded == label);
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

TEST(punycode, huge_hosts_parse_through_the_url_parser) {
  std::string host;
  for (char32_t c = 0x4E00; c < 0x9F00; ++c) host += utf8(c);
  whatwg::parse_result r = whatwg::parse("https://" + host + "/");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.value->host.substr(0, 4), "xn--");
  // And back: the long "xn--" label is decoded and checked on re-parse from a non-ASCII
  // domain.
  whatwg::parse_result again = whatwg::parse("https://\xC3\xA9." + r.value->host + "/");
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.value->host, "xn--9ca." + r.value->host);
}

}  // namespace
