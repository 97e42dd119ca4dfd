#include "platform/url/input.h"

#include <array>

namespace whatwg::detail {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Bytes that make the input need a cleaned copy: tab, LF, CR and all non-ASCII.
constexpr std::array<bool, 256> needs_work = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = b == '\t' || b == '\n' || b == '\r' || b >= 0x80;
  return t;
}();

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Length of the well-formed UTF-8 sequence at `p`, or 0 after appending U+FFFD for the
// maximal ill-formed subpart (whose length goes to `skip`).
std::size_t sequence_length(std::string_view s, std::size_t p, std::size_t& skip) {
  const auto b0 = static_cast<unsigned char>(s[p]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xbf;
  if (in(b0, 0xc2, 0xdf)) {
    need = 1;
  } else if (in(b0, 0xe0, 0xef)) {
    need = 2;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (in(b0, 0xf0, 0xf4)) {
    need = 3;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    skip = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[p + i]);
    if (!in(b, lo, hi)) break;
    lo = 0x80;
    hi = 0xbf;
  }
  if (i == need + 1) return need + 1;
  skip = i;
  return 0;
}

// The length of the run of well-formed non-ASCII sequences at `at` (0 when the first is
// ill-formed). Out of line, so the scan of ASCII around it keeps its registers; one call
// per run rather than per sequence, as the letters of a word come in runs.
[[gnu::noinline]] std::size_t well_formed_length(std::string_view s, std::size_t at) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const auto* const end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
  const unsigned char* p = begin;
  do {
    const std::size_t length = decode_sequence(p, end).length;
    if (length == 0) break;
    p += length;
  } while (p < end && *p >= 0x80);
  return static_cast<std::size_t>(p - begin);
}

void append_repaired(std::string& out, std::string_view s, std::size_t& p) {
  std::size_t skip = 0;
  std::size_t len = sequence_length(s, p, skip);
  if (len) {
    out.append(s.substr(p, len));
    p += len;
  } else {
    out.append(replacement);
    p += skip;
  }
}

}  // namespace

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_well_formed_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t run = well_formed_length(text, at);
    if (run == 0) return false;
    at += run;
  }
  return true;
}

std::string_view prepare_input(std::string_view input, std::string& scratch) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string_view s = input.substr(begin, end - begin);

  // Well-formed non-ASCII text stays as it is: only tab, LF, CR and ill-formed sequences
  // make a copy.
  std::size_t first = 0;
  while (first < s.size()) {
    const auto b = static_cast<unsigned char>(s[first]);
    if (!needs_work[b]) {
      ++first;
      continue;
    }
    const std::size_t len = b >= 0x80 ? well_formed_length(s, first) : 0;
    if (len == 0) break;
    first += len;
  }
  if (first == s.size()) return s;

  scratch.clear();
  scratch.reserve(s.size() + 8);
  scratch.append(s.substr(0, first));
  std::size_t p = first;
  while (p < s.size()) {
    const auto b = static_cast<unsigned char>(s[p]);
    if (b == '\t' || b == '\n' || b == '\r') {
      ++p;
    } else if (b < 0x80) {
      scratch.push_back(static_cast<char>(b));
      ++p;
    } else {
      append_repaired(scratch, s, p);
    }
  }
  return scratch;
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t p = 0;
  while (p < bytes.size()) {
    if (static_cast<unsigned char>(bytes[p]) < 0x80) {
      out.push_back(bytes[p++]);
    } else {
      append_repaired(out, bytes, p);
    }
  }
  return out;
}

}  // namespace whatwg::detail
