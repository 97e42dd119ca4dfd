// The one base64 decoder, in its two forms: the strict one of keys and signatures, and the
// lenient one of page payloads.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/base64.h"

namespace {

std::optional<std::string> decoded(std::string_view text, base64::padding form) {
  auto bytes = base64::decode(text, form);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, BothForms) {
  struct row {
    const char* in;
    std::optional<std::string> required;  // nullopt: refused
    std::optional<std::string> optional;
  };
  const row rows[] = {
      {"", "", ""},
      {"Zm9v", "foo", "foo"},
      {"Zm8=", "fo", "fo"},
      {"Zg==", "f", "f"},
      {"Zg", std::nullopt, "f"},           // padding left out
      {"Zm8", std::nullopt, "fo"},
      {"Zg===", std::nullopt, "f"},  // five characters: no whole groups
      {"Zg=====", std::nullopt, "f"},  // the lenient form drops every trailing '='
      {"Z===", std::nullopt, std::nullopt},
      {"Zh==", std::nullopt, "f"},  // unused bits set: one text per byte string when strict
      {"Zm9=", std::nullopt, "fo"},
      {"Zg=a", std::nullopt, std::nullopt},  // '=' inside the text
      {"Zm9v Zm9v", std::nullopt, std::nullopt},
      {"Zm9v\n", std::nullopt, std::nullopt},
      {"-_8=", std::nullopt, std::nullopt},  // the URL alphabet is not this one
      {"AP8+/w==", std::string("\x00\xff\x3e\xff", 4), std::string("\x00\xff\x3e\xff", 4)},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(decoded(r.in, base64::padding::required), r.required) << "required: " << r.in;
    EXPECT_EQ(decoded(r.in, base64::padding::optional), r.optional) << "optional: " << r.in;
  }
}

}  // namespace
