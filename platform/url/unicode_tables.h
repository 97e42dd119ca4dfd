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

// The same for ASCII, in one read.
inline constexpr struct ascii_props_type {
  std::uint32_t of[128];
} ascii_props = [] {
  ascii_props_type t{};
  for (char32_t c = 0; c < 128; ++c) t.of[c] = props(c);
  return t;
}();

inline constexpr std::uint32_t props_status(std::uint32_t p) { return p & 3; }
inline constexpr std::uint32_t props_bidi(std::uint32_t p) { return (p >> 2) & 15; }
inline constexpr std::uint32_t props_joining(std::uint32_t p) { return (p >> 6) & 7; }
inline constexpr std::uint8_t props_ccc(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 9);
}
inline constexpr bool props_mark(std::uint32_t p) { return (p >> 17) & 1; }
inline constexpr bool props_nfc_yes(std::uint32_t p) { return (p >> 18) & 1; }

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
