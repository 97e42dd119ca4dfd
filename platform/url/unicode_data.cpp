#include "platform/url/unicode_data.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "platform/url/unicode_tables.h"

namespace whatwg::detail {

namespace {

using namespace tables;

constexpr char32_t hangul_s = 0xAC00, hangul_l = 0x1100, hangul_v = 0x1161, hangul_t = 0x11A7;
constexpr char32_t hangul_l_count = 19, hangul_v_count = 21, hangul_t_count = 28;
constexpr char32_t hangul_n = hangul_v_count * hangul_t_count;
constexpr char32_t hangul_s_count = hangul_l_count * hangul_n;

// No code point below the table's first decomposes, nor is any below the lowest second part
// of a pair composed: the letters of ASCII go without a search.
constexpr char32_t first_decomposed = decomposition_table[0].cp;
constexpr char32_t lowest_second = [] {
  char32_t low = 0x10FFFF;
  for (const composition& c : composition_table)
    low = std::min(low, static_cast<char32_t>(c.pair & 0x1FFFFF));
  return low;
}();

void decompose(char32_t cp, std::u32string& out) {
  if (cp < first_decomposed) {
    out.push_back(cp);
    return;
  }
  if (cp >= hangul_s && cp < hangul_s + hangul_s_count) {
    char32_t index = cp - hangul_s;
    out.push_back(hangul_l + index / hangul_n);
    out.push_back(hangul_v + (index % hangul_n) / hangul_t_count);
    if (char32_t t = index % hangul_t_count) out.push_back(hangul_t + t);
    return;
  }
  auto it = std::lower_bound(std::begin(decomposition_table), std::end(decomposition_table), cp,
                             [](const decomposition& d, char32_t v) { return d.cp < v; });
  if (it == std::end(decomposition_table) || it->cp != cp) {
    out.push_back(cp);
    return;
  }
  decompose(it->first, out);
  if (it->second) decompose(it->second, out);
}

char32_t compose_pair(char32_t a, char32_t b) {
  if (a >= hangul_l && a < hangul_l + hangul_l_count && b >= hangul_v &&
      b < hangul_v + hangul_v_count)
    return hangul_s + ((a - hangul_l) * hangul_v_count + (b - hangul_v)) * hangul_t_count;
  if (a >= hangul_s && a < hangul_s + hangul_s_count && (a - hangul_s) % hangul_t_count == 0 &&
      b > hangul_t && b < hangul_t + hangul_t_count)
    return a + (b - hangul_t);
  if (b < lowest_second) return 0;
  const std::uint64_t key = (static_cast<std::uint64_t>(a) << 21) | b;
  auto it = std::lower_bound(std::begin(composition_table), std::end(composition_table), key,
                             [](const composition& c, std::uint64_t v) { return c.pair < v; });
  return it != std::end(composition_table) && it->pair == key ? it->cp : 0;
}

}  // namespace

idna_mapping idna_map(char32_t cp) {
  const auto status = static_cast<idna_status>(props(cp) & 3);
  if (status != idna_status::mapped) return {status, {}};
  const std::uint32_t data = uts46_value(cp);
  return {status, std::u32string_view(uts46_pool + (data >> 8), (data >> 2) & 63)};
}

code_point_info info_of(char32_t cp) {
  const std::uint32_t p = props(cp);
  return {static_cast<idna_status>(p & 3), static_cast<bidi_class>((p >> 2) & 15),
          static_cast<joining_type>((p >> 6) & 7), props_ccc(p), props_mark(p), props_nfc_yes(p)};
}

idna_status idna_status_of(char32_t cp) { return static_cast<idna_status>(props(cp) & 3); }

bidi_class bidi_of(char32_t cp) { return static_cast<bidi_class>((props(cp) >> 2) & 15); }

joining_type joining_of(char32_t cp) { return static_cast<joining_type>((props(cp) >> 6) & 7); }

std::uint8_t combining_class(char32_t cp) { return props_ccc(props(cp)); }

bool is_mark(char32_t cp) { return (props(cp) >> 17) & 1; }

bool is_nfc_quick(std::u32string_view text) {
  std::uint8_t last = 0;
  for (char32_t cp : text) {
    const std::uint32_t p = props(cp);
    const std::uint8_t ccc = props_ccc(p);
    if (!props_nfc_yes(p) || (ccc != 0 && last > ccc)) return false;
    last = ccc;
  }
  return true;
}

bool stays_after(char32_t previous, char32_t cp) {
  if (cp >= hangul_s && cp < hangul_s + hangul_s_count) return false;
  const bool decomposes =
      std::binary_search(std::begin(decomposition_table), std::end(decomposition_table), cp,
                         [](const auto& a, const auto& b) {
                           if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char32_t>)
                             return a < b.cp;
                           else
                             return a.cp < b;
                         });
  return !decomposes && compose_pair(previous, cp) == 0;
}

namespace {

// NFC of text[from, to), where `from` is a boundary nothing after it composes or reorders
// across and text[to] a full stop or the end (nothing composes with a full stop).
void normalise_span(std::u32string& text, std::size_t from, std::size_t to) {
  thread_local std::u32string d;  // kept: its allocation costs more than a short span's work
  d.clear();
  d.reserve(to - from + 8);
  for (std::size_t i = from; i < to; ++i) decompose(text[i], d);

  // Canonical order: a stable sort of each run of non-starters by combining class (runs
  // are a few code points: insertion).
  for (std::size_t i = 1; i < d.size(); ++i) {
    const char32_t cp = d[i];
    const std::uint8_t ccc = combining_class(cp);
    if (ccc == 0) continue;
    std::size_t j = i;
    while (j > 0 && combining_class(d[j - 1]) > ccc) {
      d[j] = d[j - 1];
      --j;
    }
    d[j] = cp;
  }

  // Canonical composition, in place in d.
  std::size_t size = 0, starter = std::u32string::npos;
  int last_ccc = -1;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const char32_t cp = d[i];
    const int ccc = combining_class(cp);
    if (starter != std::u32string::npos) {
      const bool blocked = last_ccc != -1 && (last_ccc == 0 || last_ccc >= ccc);
      if (!blocked) {
        if (char32_t composed = compose_pair(d[starter], cp)) {
          d[starter] = composed;
          continue;
        }
      }
    }
    if (ccc == 0) {
      starter = size;
      last_ccc = -1;
    } else {
      last_ccc = ccc;
    }
    d[size++] = cp;
  }
  text.replace(from, to - from, d, 0, size);
}

}  // namespace

void nfc(std::u32string& text) {
  // Text before a code point that fails the quick check is its own NFC. Its last starter
  // that passes and decomposes (if at all) to a starter first is a boundary nothing after it
  // reorders or composes across, and so is a full stop: only the spans between such
  // boundaries that hold a failing code point are normalised.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t failed = at;
    std::uint8_t last = 0;
    for (; failed < text.size(); ++failed) {
      const std::uint32_t p = props(text[failed]);
      const std::uint8_t ccc = props_ccc(p);
      if (!props_nfc_yes(p) || (ccc != 0 && last > ccc)) break;
      last = ccc;
    }
    if (failed == text.size()) return;
    std::size_t from = failed;
    std::u32string d;
    while (from > at) {
      const char32_t cp = text[--from];
      if (combining_class(cp) != 0) continue;
      d.clear();
      decompose(cp, d);
      if (combining_class(d[0]) == 0) break;
    }
    std::size_t to = text.find(U'.', failed);
    if (to == std::u32string::npos) to = text.size();
    const std::size_t before = text.size();
    normalise_span(text, from, to);
    at = to + text.size() - before;  // where the span's end moved to
  }
}

}  // namespace whatwg::detail
