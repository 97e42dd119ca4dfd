// Both directions run in O(n log n): labels have no length limit here (VerifyDnsLength is
// off), and the textbook loops are quadratic, which a hostile multi-megabyte host would turn
// into a stall. A Fenwick tree over positions stands in for the repeated scans.
#include "platform/url/punycode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace whatwg::detail {

namespace {

constexpr std::uint32_t base = 36, t_min = 1, t_max = 26, skew = 38, damp = 700;
constexpr std::uint32_t initial_bias = 72, initial_n = 128;
constexpr std::uint64_t max_int = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((base - t_min) * t_max) / 2) {
    delta /= base - t_min;
    k += base;
  }
  return k + (base - t_min + 1) * delta / (delta + skew);
}

constexpr std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// Counts of marked positions, with prefix sums and "k-th unmarked" in O(log n).
class fenwick {
 public:
  explicit fenwick(std::size_t n) : tree_(n + 1, 0) {}

  void add(std::size_t pos, int v) {
    for (std::size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += v;
  }

  // Marks in [0, end).
  std::uint32_t prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return static_cast<std::uint32_t>(sum);
  }

  // Position of the (k+1)-th position whose mark count is 1, when every position starts at 1.
  std::size_t find_kth(std::uint32_t k) const {
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    std::int64_t remaining = k;
    for (; step > 0; step /= 2) {
      std::size_t next = pos + step;
      if (next < tree_.size() && tree_[next] <= remaining) {
        pos = next;
        remaining -= tree_[next];
      }
    }
    return pos;  // 0-based position
  }

 private:
  std::vector<std::int64_t> tree_;
};

void emit(std::string& out, std::uint32_t q, std::uint32_t bias) {
  for (std::uint32_t k = base;; k += base) {
    const std::uint32_t t = threshold(k, bias);
    if (q < t) break;
    out.push_back(digit_char(t + (q - t) % (base - t)));
    q = (q - t) / (base - t);
  }
  out.push_back(digit_char(q));
}

// Any label: O(n log n).
bool encode_long(std::u32string_view label, std::string& out) {
  const std::size_t size = label.size();
  if (size > max_int) return false;
  std::vector<std::uint32_t> extended;  // positions of non-basic code points, by value then place
  fenwick below(size);                  // positions whose code point is below the current n
  for (std::size_t j = 0; j < size; ++j) {
    if (label[j] < 0x80) {
      out.push_back(static_cast<char>(label[j]));
      below.add(j, 1);
    } else {
      extended.push_back(static_cast<std::uint32_t>(j));
    }
  }
  const auto basic = static_cast<std::uint32_t>(size - extended.size());
  if (basic > 0) out.push_back('-');
  std::stable_sort(extended.begin(), extended.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return label[a] < label[b]; });

  std::uint64_t n = initial_n, delta = 0;
  std::uint32_t bias = initial_bias, handled = basic;
  for (std::size_t g = 0; g < extended.size();) {
    const char32_t m = label[extended[g]];
    std::size_t group_end = g;
    while (group_end < extended.size() && label[extended[group_end]] == m) ++group_end;

    delta += (m - n) * (handled + 1);
    if (delta > max_int) return false;
    n = m;
    std::size_t from = 0;  // positions before `from` are already counted
    for (std::size_t k = g; k < group_end; ++k) {
      const std::uint32_t j = extended[k];
      delta += below.prefix(j) - below.prefix(from);
      if (delta > max_int) return false;
      emit(out, static_cast<std::uint32_t>(delta), bias);
      bias = adapt(static_cast<std::uint32_t>(delta), handled + 1, handled == basic);
      delta = 0;
      ++handled;
      from = j + 1;
    }
    delta += below.prefix(size) - below.prefix(from);
    for (std::size_t k = g; k < group_end; ++k) below.add(extended[k], 1);
    ++delta;
    ++n;
    if (delta > max_int) return false;
    g = group_end;
  }
  return true;
}

// Labels of ordinary length: the textbook loops, quadratic in the length but without a
// single allocation, which for these is the larger cost. The divisions by a divisor known
// only at run time (digits by 36 - t, the bias by the count of points) are what the encoder
// spends most of its time on: they become multiplications by reciprocals from tables, the
// bias's last step a table read.
constexpr std::size_t short_label = punycode_short_label;
// At most 8 digits for each delta (below 0x110000 * 65 + 130), or a basic code point, for
// each of at most short_label code points, and '-'.
static_assert(punycode_short_room == short_label * 8 + 1);

__extension__ using uint128 = unsigned __int128;

// ceil(2^64 / d): (q * r) >> 64 is q / d for every 32-bit q and 2 <= d <= 65, the error of
// the reciprocal (below 2^-32 of q) never reaching the next multiple of d.
constexpr std::uint64_t reciprocal_of(std::uint64_t d) { return ~std::uint64_t{0} / d + 1; }
constexpr struct reciprocal_table {
  std::uint64_t of[short_label + 2];
} reciprocals = [] {
  reciprocal_table t{};
  for (std::uint64_t d = 2; d < short_label + 2; ++d) t.of[d] = reciprocal_of(d);
  return t;
}();

std::uint32_t divide(std::uint32_t q, std::uint32_t d) {
  return static_cast<std::uint32_t>((static_cast<uint128>(q) * reciprocals.of[d]) >> 64);
}

// adapt's last step, (base - t_min + 1) * delta / (delta + skew), for every delta it can get.
constexpr std::uint32_t adapt_limit = ((base - t_min) * t_max) / 2;
constexpr struct adapt_tail_table {
  std::uint8_t of[adapt_limit + 1];
} adapt_tail = [] {
  adapt_tail_table t{};
  for (std::uint32_t d = 0; d <= adapt_limit; ++d)
    t.of[d] = static_cast<std::uint8_t>((base - t_min + 1) * d / (d + skew));
  return t;
}();

// adapt for at most short_label + 1 points.
std::uint32_t adapt_short(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / damp : delta / 2;
  delta += points == 1 ? delta : divide(delta, points);
  std::uint32_t k = 0;
  while (delta > adapt_limit) {
    delta /= base - t_min;
    k += base;
  }
  return k + adapt_tail.of[delta];
}

constexpr char digit_chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The thresholds of a delta's digits for each bias adapt can give: t for k = 36 (j + 1) is
// clamp(k - bias, 1, 26). adapt's k grows by 36 for each of at most five divisions of a
// 32-bit delta by 35, and its last step adds at most 35, so the bias stays below 216. A
// 32-bit delta has at most ten digits: after the first, each divides it by 10 at least.
constexpr std::size_t bias_limit = 216, max_digits = 16;
constexpr struct threshold_table {
  std::uint8_t of[bias_limit][max_digits];
} thresholds = [] {
  threshold_table table{};
  for (std::uint32_t bias = 0; bias < bias_limit; ++bias)
    for (std::uint32_t j = 0; j < max_digits; ++j)
      table.of[bias][j] = static_cast<std::uint8_t>(threshold(base * (j + 1), bias));
  return table;
}();

// emit into a buffer, with the reciprocals (36 - t is between 10 and 35) and the
// thresholds from the table. Most deltas after a label's first are below the first
// threshold and take the one-digit exit.
char* emit_short(char* at, std::uint32_t q, std::uint32_t bias) {
  const std::uint8_t* const threshold_of = thresholds.of[bias];
  for (std::size_t j = 0;; ++j) {
    const std::uint32_t t = threshold_of[j];
    if (q < t) break;
    const std::uint32_t d = base - t, rest = q - t, quotient = divide(rest, d);
    *at++ = digit_chars[t + (rest - quotient * d)];
    q = quotient;
  }
  *at++ = digit_chars[q];
  return at;
}

// The textbook encoder scans the whole label once per distinct code point. Here each
// non-basic code point is visited once, in (value, position) order: the delta before it is
// told by how many code points smaller than it precede it. The insertion sort that puts it
// in order counts those: the sorted code points before its place are the smaller earlier
// ones, bar those of its own value. Since every value below the round's is handled, the
// count of all smaller ones is `handled`.
char* encode_short(std::u32string_view label, char* at) {
  // Non-basic code points as value << 6 | position, sorted: rounds in order, each round's
  // positions ascending. A 0 before them, below every key, ends the sort's scans.
  std::uint32_t keys[short_label + 1];
  keys[0] = 0;
  std::uint32_t* const order = keys + 1;
  std::uint32_t smaller_before[short_label];
  std::uint32_t count = 0, basic = 0;
  const std::size_t size = label.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char32_t c = label[i];
    if (c < 0x80) {
      *at++ = static_cast<char>(c);
      ++basic;
      continue;
    }
    if (c > 0x10FFFF) [[unlikely]]
      return nullptr;
    const std::uint32_t key = static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(i);
    std::uint32_t place = ++count;  // in keys, where order[i] is keys[i + 1]
    for (; keys[place - 1] > key; --place) keys[place] = keys[place - 1];
    keys[place] = key;
    std::uint32_t smaller = place - 1;
    while (keys[smaller] >> 6 == c) --smaller;
    smaller_before[i] = basic + smaller;
  }
  if (basic > 0) *at++ = '-';
  // `round` is the last round's code point (n is round + 1), `below` the count of code
  // points smaller than it, `counted` those of them up to its last emission. They start as
  // if a round of U+007F had just ended, so that the first round adds nothing for it. Below
  // U+110000 a short label's delta stays under 0x110000 * 65 + 130: no overflow to check.
  std::uint32_t delta = 0, bias = initial_bias, handled = basic;
  std::uint32_t round = initial_n - 1, below = basic, counted = basic + 1;
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint32_t key = order[r], m = key >> 6;
    if (m != round) {
      // The rest of the last round, then one step per code point for each value between.
      delta += below - counted + 1 + (m - round - 1) * (handled + 1);
      round = m;
      below = handled;
      counted = 0;
    }
    const std::uint32_t here = smaller_before[key & 63];
    delta += here - counted;
    counted = here;
    at = emit_short(at, delta, bias);
    if (r + 1 == count) break;  // the bias after the last is never used
    bias = adapt_short(delta, handled + 1, handled == basic);
    delta = 0;
    ++handled;
  }
  return at;
}

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
  if (label.size() > short_label) return encode_long(label, out);
  char text[punycode_short_room];
  const char* const end = encode_short(label, text);
  // Beyond Unicode: the general encoder, and its checks.
  if (!end) [[unlikely]]
    return encode_long(label, out);
  out.append(text, static_cast<std::size_t>(end - text));
  return true;
}

char* punycode_encode_short(std::u32string_view label, char* out) {
  return encode_short(label, out);
}

bool punycode_decode(std::string_view ascii, std::u32string& out) {
  out.clear();
  // Basic code points come before the last '-'; the digits follow it. A '-' with nothing
  // before it is no delimiter (the encoder writes one only after a basic code point), so it
  // is read as a digit and refused.
  const std::size_t last_dash = ascii.rfind('-');
  const bool delimited = last_dash != std::string_view::npos && last_dash > 0;
  const std::size_t basic = delimited ? last_dash : 0;
  const std::size_t digits = delimited ? last_dash + 1 : 0;
  for (std::size_t j = 0; j < basic; ++j)
    if (static_cast<unsigned char>(ascii[j]) >= 0x80) return false;

  // First the code points and where each was inserted, without inserting.
  struct insertion {
    char32_t cp;
    std::uint32_t index;
  };
  std::vector<insertion> inserted;
  std::uint64_t n = initial_n, i = 0;
  std::uint32_t bias = initial_bias;
  for (std::size_t in = digits; in < ascii.size();) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint32_t k = base;; k += base) {
      if (in >= ascii.size()) return false;
      const int digit = digit_value(ascii[in++]);
      if (digit < 0) return false;
      i += static_cast<std::uint64_t>(digit) * w;
      if (i > max_int) return false;
      const std::uint32_t t = threshold(k, bias);
      if (static_cast<std::uint32_t>(digit) < t) break;
      w *= base - t;
      if (w > max_int) return false;
    }
    const std::uint64_t length = basic + inserted.size() + 1;
    bias = adapt(static_cast<std::uint32_t>(i - old_i), static_cast<std::uint32_t>(length),
                 old_i == 0);
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    inserted.push_back({static_cast<char32_t>(n), static_cast<std::uint32_t>(i)});
    ++i;
  }

  // Then placement, last insertion first: each takes the index-th slot still free.
  const std::size_t total = basic + inserted.size();
  out.assign(total, 0);
  std::vector<bool> taken(total, false);
  fenwick free_slots(total);
  for (std::size_t j = 0; j < total; ++j) free_slots.add(j, 1);
  for (std::size_t k = inserted.size(); k-- > 0;) {
    const std::size_t slot = free_slots.find_kth(inserted[k].index);
    out[slot] = inserted[k].cp;
    taken[slot] = true;
    free_slots.add(slot, -1);
  }
  std::size_t next_basic = 0;
  for (std::size_t j = 0; j < total; ++j)
    if (!taken[j]) out[j] = static_cast<unsigned char>(ascii[next_basic++]);
  return true;
}

}  // namespace whatwg::detail
