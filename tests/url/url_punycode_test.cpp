// Punycode both ways: the RFC 3492 samples, the inputs that must be refused, and labels far
// beyond DNS length (the URL Standard sets no limit), which the parser must still finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// RFC 3492's encoder as the RFC writes it (a scan of the label per distinct code point),
// for comparison with ours, which reaches the same deltas another way.
// Empty when a delta passes 2^32 - 1.
std::optional<std::string> textbook_encode(std::u32string_view label) {
  constexpr std::uint64_t max_delta = 0xFFFFFFFF;
  auto threshold = [](std::uint64_t k, std::uint64_t bias) -> std::uint64_t {
    return k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
  };
  auto digit = [](std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
  std::string out;
  std::uint64_t handled = 0;
  for (char32_t c : label)
    if (c < 0x80) out.push_back(static_cast<char>(c)), ++handled;
  const std::uint64_t basic = handled;
  if (basic > 0) out.push_back('-');
  std::uint64_t n = 128, delta = 0, bias = 72;
  while (handled < label.size()) {
    std::uint64_t m = ~std::uint64_t{0};
    for (char32_t c : label)
      if (c >= n && c < m) m = c;
    delta += (m - n) * (handled + 1);
    if (delta > max_delta) return std::nullopt;
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta > max_delta) return std::nullopt;
      if (c != n) continue;
      std::uint64_t q = delta;
      for (std::uint64_t k = 36;; k += 36) {
        const std::uint64_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(digit(t + (q - t) % (36 - t)));
        q = (q - t) / (36 - t);
      }
      out.push_back(digit(q));
      delta = handled == basic ? delta / 700 : delta / 2;  // adapt
      delta += delta / (handled + 1);
      std::uint64_t k = 0;
      for (; delta > 455; k += 36) delta /= 35;
      bias = k + 36 * delta / (delta + 38);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

// Labels of every length up to and past the short-label limit, with basic code points,
// repeats, code points of several scripts and beyond U+10FFFF (which the encoder takes,
// only the decoder refuses), from a fixed seed.
TEST(punycode, encoder_agrees_with_the_textbook_loop) {
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245 + 12345, state >> 8; };
  const char32_t pools[][2] = {{'a', 'z'},       {0xE0, 0x17F},     {0x3B1, 0x3C9},
                               {0xE01, 0xE3A},   {0x4E00, 0x4E40},  {0x1F300, 0x1F310},
                               {0x10FFF0, 0x10FFFF}, {0x3FFFFF0, 0x4000010}};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = 1 + next() % 70;
    const std::size_t first_pool = next() % std::size(pools), second_pool = next() % std::size(pools);
    std::u32string label;
    for (std::size_t i = 0; i < length; ++i) {
      const auto& pool = pools[next() % 2 ? first_pool : second_pool];
      label.push_back(pool[0] + next() % (pool[1] - pool[0] + 1));
    }
    std::string encoded;
    const std::optional<std::string> expected = textbook_encode(label);
    ASSERT_EQ(punycode_encode(label, encoded), expected.has_value()) << "round " << round;
    if (expected) ASSERT_EQ(encoded, *expected) << "round " << round;
  }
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
