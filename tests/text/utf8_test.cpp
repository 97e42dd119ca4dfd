// The one UTF-8 decoder: what it accepts, and how ill-formed input is replaced (one U+FFFD
// per maximal subpart, as browsers decode).
#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf8.h"

namespace {

// Valid input passes through replace_invalid unchanged. An overlong or surrogate sequence gets one
// U+FFFD per byte, while a truncated sequence is a single maximal subpart, so "\xE2\x82z" becomes
// one U+FFFD followed by "z".
TEST(Utf8, ValidityAndReplacement) {
  struct row {
    const char* name;
    std::string in;
    bool valid;
    std::string replaced;
  };
  const row rows[] = {
      {"empty", "", true, ""},
      {"ascii", "abc", true, "abc"},
      {"two, three and four bytes", "\u00e9\u20ac\U0001F600", true, "\u00e9\u20ac\U0001F600"},
      {"highest code point", "\U0010FFFF", true, "\U0010FFFF"},
      {"lone continuation", "a\x80z", false, "a\uFFFDz"},
      {"overlong slash (C0 AF)", "\xC0\xAF", false, "\uFFFD\uFFFD"},
      {"overlong three-byte (E0 80 AF)", "\xE0\x80\xAF", false, "\uFFFD\uFFFD\uFFFD"},
      {"surrogate (ED A0 80)", "\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF (F4 90 80 80)", "\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated three-byte is one subpart", "\xE2\x82z", false, "\uFFFDz"},
      {"truncated at the end", "x\xF0\x9F\x98", false, "x\uFFFD"},
      {"FE and FF", "\xFE\xFF", false, "\uFFFD\uFFFD"},
      {"NUL is a character", std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(utf8::valid(r.in), r.valid);
    EXPECT_EQ(utf8::replace_invalid(r.in), r.replaced);
  }
}

// decode reads the first sequence and decode_last the final one. A length of 0 at the tail marks a
// cut-off sequence; at the front, a stray continuation byte still consumes 1 byte as U+FFFD.
TEST(Utf8, DecodesFromEitherEnd) {
  struct row {
    const char* name;
    std::string in;
    char32_t first, last;
    std::size_t first_len, last_len;  // 0: the end is ill-formed
  };
  const row rows[] = {
      {"ascii", "ab", U'a', U'b', 1, 1},
      {"ideographic spaces", "\u3000x\u3000", 0x3000, 0x3000, 3, 3},
      {"emoji", "\U0001F600", 0x1F600, 0x1F600, 4, 4},
      {"bad tail", "a\xE2\x82", U'a', 0, 1, 0},
      {"stray continuations", "\x80\x80", 0xFFFD, 0, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    utf8::step f = utf8::decode(r.in);
    EXPECT_EQ(f.length, r.first_len);
    // The code point is compared only when the step is valid, since an ill-formed step carries no
    // meaningful value.
    if (f.valid) EXPECT_EQ(f.code_point, r.first);
    utf8::step l = utf8::decode_last(r.in);
    EXPECT_EQ(l.length, r.last_len);
    if (r.last_len) EXPECT_EQ(l.code_point, r.last);
  }
}

}  // namespace
