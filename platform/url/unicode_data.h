// The Unicode properties that domain to ASCII needs, from generated tables
// (tools/gen_idna_tables.mjs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace whatwg::detail {

enum class idna_status : std::uint8_t { valid, mapped, ignored, disallowed };

struct idna_mapping {
  idna_status status;
  std::u32string_view replacement;  // for mapped
};

enum class bidi_class : std::uint8_t { other, L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM };
enum class joining_type : std::uint8_t { none, T, D, L, R, C };

// Everything about one code point but its mapping, in one lookup.
struct code_point_info {
  idna_status status;
  bidi_class bidi;
  joining_type joining;
  std::uint8_t ccc;
  bool mark;
  bool nfc_yes;  // NFC quick check Yes
};
code_point_info info_of(char32_t cp);

// Non-transitional UTS #46 status; deviations count as valid.
idna_mapping idna_map(char32_t cp);
idna_status idna_status_of(char32_t cp);  // the status alone, without the mapping's search
bidi_class bidi_of(char32_t cp);
joining_type joining_of(char32_t cp);
std::uint8_t combining_class(char32_t cp);
bool is_mark(char32_t cp);  // General_Category M*

// Whether the NFC quick check answers Yes: text made of such code points, marks in
// canonical order, is its own NFC.
bool is_nfc_quick(std::u32string_view text);
// For a code point whose NFC quick check answers Maybe, and of combining class 0, right
// after a starter that NFC leaves as it is: whether NFC leaves it too. True when it has no
// decomposition and does not compose with `previous`, as the vowel signs of Indic scripts
// after most letters. Text that passes the quick check but for such code points is NFC.
bool stays_after(char32_t previous, char32_t cp);
// Normalisation Form C, in place.
void nfc(std::u32string& text);

}  // namespace whatwg::detail
