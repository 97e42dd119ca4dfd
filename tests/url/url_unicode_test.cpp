// Domains whose verdict depends on the Unicode data: every table (mapping, decomposition,
// combining class, general category, bidi class, joining type) must be of one version, so
// characters of the newest scripts are judged like old ones.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/url/unicode_tables.h"
#include "platform/url/url.h"

namespace {

struct domain_case {
  const char* name;
  const char* host;               // UTF-8, as typed in "https://<host>/"
  std::optional<std::string> ascii;  // nullopt: refused as an invalid domain
};

void PrintTo(const domain_case& c, std::ostream* os) { *os << c.name; }

class unicode_domain : public testing::TestWithParam<domain_case> {};

TEST_P(unicode_domain, is_judged_by_current_data) {
  const domain_case& c = GetParam();
  whatwg::parse_result r = whatwg::parse(std::string("https://") + c.host + "/");
  if (c.ascii) {
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value->host, *c.ascii);
  } else {
    ASSERT_FALSE(r.ok()) << "parsed as " << whatwg::href(*r.value);
    EXPECT_EQ(r.error, whatwg::bad_idna);
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, unicode_domain,
    testing::Values(
        // Punycode: the delimiter is consumed only after at least one basic code point.
        domain_case{"leading_hyphen_punycode_label", "\xC3\xA9.xn---zca", std::nullopt},
        domain_case{"punycode_label_with_basic_part", "\xC3\xA9.xn--a-bga", "xn--9ca.xn--a-bga"},
        // A label may not start with a combining mark, of any version.
        domain_case{"arabic_pepet_mark_first", "\xE0\xA2\x97" "ab.example", std::nullopt},
        domain_case{"garay_mark_first", "\xF0\x90\xB5\xA9\xF0\x90\xB5\x8A", std::nullopt},
        // Canonical compositions of newer scripts apply.
        domain_case{"todhri_composition", "\xF0\x90\x97\x92\xCC\x87.example", "xn--ev8c.example"},
        domain_case{"todhri_precomposed", "\xF0\x90\x97\x89.example", "xn--ev8c.example"},
        domain_case{"tulu_tigalari_composition", "\xF0\x91\x8E\x82\xF0\x91\x8F\x89", "xn--sq1d"},
        // Right-to-left domains: newer letters have their bidi classes.
        domain_case{"hebrew_and_tolong_siki", "\xD7\x90.\xF0\x91\xB6\xB0", "xn--4db.xn--7u3d"},
        domain_case{"sidetic_and_hebrew", "\xF0\x90\xA5\x80.\xD7\x90", "xn--ql9c.xn--4db"},
        domain_case{"hebrew_and_garay_mapped", "\xD7\x90.\xF0\x90\xB5\x90\xF0\x90\xB5\x8A",
                    "xn--4db.xn--9f0dpc"},
        domain_case{"sidetic_with_latin_letter", "\xF0\x90\xA5\x80" "a.example", std::nullopt},
        // Normalisation: vowel signs that may compose stay when they do not; composition
        // and decomposition happen in whichever label needs them, and only there.
        domain_case{"bengali_vowel_sign_that_stays",
                    "\xE0\xA6\xAC\xE0\xA6\xBE\xE0\xA6\x82\xE0\xA6\xB2\xE0\xA6\xBE.example",
                    "xn--54b7fta0cc.example"},
        domain_case{"bengali_two_part_vowel_composes",
                    "\xE0\xA6\x95\xE0\xA7\x87\xE0\xA6\xBE.example", "xn--p5b2i.example"},
        domain_case{"hangul_jamo_compose", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8.example",
                    "xn--p39a.example"},
        domain_case{"decomposed_marks_in_later_labels", "www.\xC3\xA9.cafe\xCC\x81.e\xCC\x81",
                    "www.xn--9ca.xn--caf-dma.xn--9ca"},
        domain_case{"excluded_composition_decomposes", "\xE0\xA5\x98.example",
                    "xn--11b2f.example"},
        // Many labels, one of them not ASCII.
        domain_case{"twelve_labels", "a.b.c.d.e.f.g.h.i.j.\xC3\xBC.k",
                    "a.b.c.d.e.f.g.h.i.j.xn--tda.k"},
        // ASCII labels beside others are lower-cased, their Punycode decoded and checked, and
        // in a right-to-left domain they keep to the bidi rules too.
        domain_case{"upper_case_ascii_labels_around_one_that_is_not", "WWW.M\xC3\x9Cnchen.EXAMPLE",
                    "www.xn--mnchen-3ya.example"},
        domain_case{"upper_case_punycode_label_beside_one_not_ascii", "XN--MNCHEN-3YA.\xC3\xBC",
                    "xn--mnchen-3ya.xn--tda"},
        domain_case{"punycode_label_of_ascii_beside_one_not_ascii", "xn--abc-.\xC3\xBC",
                    std::nullopt},
        domain_case{"empty_punycode_label_beside_one_not_ascii", "xn--.\xC3\xBC", std::nullopt},
        domain_case{"ascii_label_starting_with_a_digit_in_a_bidi_domain", "1a.\xD7\x90",
                    std::nullopt},
        domain_case{"ascii_label_ending_in_a_hyphen_in_a_bidi_domain", "a-.\xD7\x90",
                    std::nullopt},
        domain_case{"ascii_labels_that_keep_to_the_bidi_rules", "a1.\xD7\x90.a_b",
                    "a1.xn--4db.a_b"},
        domain_case{"punycode_label_in_a_bidi_domain", "\xD7\x90.xn--mnchen-3ya",
                    "xn--4db.xn--mnchen-3ya"},
        // Full stops that map to '.' end labels as '.' does, next to ASCII labels too.
        domain_case{"ideographic_and_fullwidth_full_stops",
                    "m\xC3\xBCnchen\xE3\x80\x82" "example\xEF\xBC\x8E" "com",
                    "xn--mnchen-3ya.example.com"},
        domain_case{"ascii_before_an_ideographic_full_stop", "example\xE3\x80\x82\xC3\xBC",
                    "example.xn--tda"},
        domain_case{"percent_encoded_label_beside_an_ascii_one", "%C3%BC.Example",
                    "xn--tda.example"},
        // Bidi rules look at the last code point that is not a mark (NSM).
        domain_case{"left_to_right_label_ending_in_a_mark", "ab\xCC\x81.\xD7\x90",
                    "xn--ab-9tb.xn--4db"},
        domain_case{"hebrew_label_ending_in_marks", "\xD7\x90\xD6\xB4\xD6\xB4.\xD7\x91",
                    "xn--cdba6f.xn--5db"},
        domain_case{"digit_before_a_mark_in_a_bidi_domain", "1\xD6\xB4.\xD7\x90", std::nullopt},
        // Joiners: ZWNJ only between joining letters or after a virama, ZWJ only after one.
        domain_case{"zwnj_between_hebrew_letters", "\xD7\x90\xE2\x80\x8C\xD7\x91",
                    std::nullopt},
        domain_case{"zwnj_between_joining_arabic_letters", "\xD9\x84\xE2\x80\x8C\xD8\xA8",
                    "xn--ngb9cs31i"},
        domain_case{"zwj_after_a_letter", "a\xE2\x80\x8D", std::nullopt},
        domain_case{"zwj_after_a_virama", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D",
                    "xn--11b6iy14e"}));

}  // namespace

// The block index over the mapping table narrows each search to one block's entries: for
// every code point it must give what a search of the whole table gives.
TEST(unicode_tables, block_index_finds_every_code_points_mapping) {
  using namespace whatwg::detail::tables;
  std::size_t entry = 0, wrong = 0;
  for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
    while (entry + 1 < uts46_entries && uts46_table[entry + 1].first <= cp) ++entry;
    if (uts46_value(cp) != uts46_table[entry].value && ++wrong < 5)
      ADD_FAILURE() << "U+" << std::hex << cp;
  }
  EXPECT_EQ(wrong, 0u);
}
