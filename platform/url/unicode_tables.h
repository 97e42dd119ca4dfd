// The generated Unicode tables and the lookups on them that domain to ASCII runs once per
// code point. They live in a header so that its hot loop (idna.cpp) inlines them: a call per
// code point costs as much as the lookup itself. Inline variables: one copy in the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace whatwg::detail::tables {

// One run of equal values: `first` is where it starts; it lasts until the next entry.
struct range_entry {
  std::uint32_t first;
  std::uint32_t value;
};

#include "platform/url/idna_tables.inc"

// The packed properties of a code point: status | bidi << 2 | joining << 6 | ccc << 9 |
// mark << 17 | NFC quick check Yes << 18. Two array reads, no search.
inline constexpr std::uint32_t props(char32_t cp) {
  if (cp >= 0x110000) return 3;  // disallowed, class and type none
  const std::size_t block = props_stage1[cp / props_block];
  return props_values[props_blocks[block * props_block + cp % props_block]];
}

inline constexpr std::uint32_t props_status(std::uint32_t p) { return p & 3; }
inline constexpr std::uint32_t props_bidi(std::uint32_t p) { return (p >> 2) & 15; }
inline constexpr std::uint32_t props_joining(std::uint32_t p) { return (p >> 6) & 7; }
inline constexpr std::uint8_t props_ccc(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 9);
}
inline constexpr bool props_mark(std::uint32_t p) { return (p >> 17) & 1; }
inline constexpr bool props_nfc_yes(std::uint32_t p) { return (p >> 18) & 1; }

// What domain to ASCII's mapping pass gathers from each code point, as bits it can or
// together over a label: the bit of its bidi class, whether its status is not valid,
// whether the NFC quick check or canonical ordering needs a look, whether it is not ASCII.
// Beside the properties in one 64-bit entry per distinct value, so one read gives both.
inline constexpr std::uint32_t fact_not_valid = 1u << 16;
inline constexpr std::uint32_t fact_nfc_attention = 1u << 17;  // quick check not Yes, or ccc
inline constexpr std::uint32_t fact_not_ascii = 1u << 18;
inline constexpr std::uint32_t fact_bidi_mask = 0xFFFF;

inline constexpr std::uint32_t facts_of_props(std::uint32_t p) {
  return (1u << props_bidi(p)) | (props_status(p) != 0 ? fact_not_valid : 0) |
         (!props_nfc_yes(p) || props_ccc(p) != 0 ? fact_nfc_attention : 0);
}

inline constexpr std::size_t props_value_count = sizeof props_values / sizeof props_values[0];
inline constexpr struct props_facts_type {
  std::uint64_t of[props_value_count];
} props_facts = [] {
  props_facts_type t{};
  for (std::size_t i = 0; i < props_value_count; ++i)
    t.of[i] = props_values[i] | std::uint64_t{facts_of_props(props_values[i]) | fact_not_ascii}
                                    << 32;
  return t;
}();

// props(cp) in the low half, its facts in the high half.
inline constexpr std::uint64_t props_and_facts(char32_t cp) {
  if (cp >= 0x110000) return 3 | std::uint64_t{facts_of_props(3) | fact_not_ascii} << 32;
  const std::size_t block = props_stage1[cp / props_block];
  return props_facts.of[props_blocks[block * props_block + cp % props_block]];
}

// The same for ASCII, in one read.
inline constexpr struct ascii_facts_type {
  std::uint64_t of[128];
} ascii_facts = [] {
  ascii_facts_type t{};
  for (char32_t c = 0; c < 128; ++c) t.of[c] = props(c) | std::uint64_t{facts_of_props(props(c))} << 32;
  return t;
}();

// Where the mapping table's search starts for each block of code points: the entry in force
// at the block's first code point. A mapped code point is then found among the few entries of
// its own block instead of by a search of the whole table. Derived from the table when
// compiling, so the generated file keeps its form.
inline constexpr std::size_t uts46_block = 128;
inline constexpr std::size_t uts46_block_count = 0x110000 / uts46_block;
inline constexpr std::size_t uts46_entries = sizeof uts46_table / sizeof uts46_table[0];
static_assert(uts46_entries < 0x10000);
inline constexpr struct uts46_index_type {
  std::uint16_t start[uts46_block_count + 1];
} uts46_index = [] {
  uts46_index_type index{};
  std::size_t e = 0;
  for (std::size_t b = 0; b <= uts46_block_count; ++b) {
    const std::size_t cp = b * uts46_block;
    while (e + 1 < uts46_entries && uts46_table[e + 1].first <= cp) ++e;
    index.start[b] = static_cast<std::uint16_t>(e);
  }
  return index;
}();

// The mapping table's value for a code point below U+110000.
inline std::uint32_t uts46_value(char32_t cp) {
  const std::size_t b = cp / uts46_block;
  std::size_t lo = uts46_index.start[b], hi = uts46_index.start[b + 1];  // answer in [lo, hi]
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (uts46_table[mid].first <= cp)
      lo = mid;
    else
      hi = mid - 1;
  }
  return uts46_table[lo].value;
}

}  // namespace whatwg::detail::tables
