// libidn2 is not used here: it applies IDNA2008 on top of the UTS #46 mapping (rejecting
// symbols such as U+2665 that UTS #46 allows), always checks hyphens and DNS lengths, and
// ships an older mapping table (U+1E9E to "ss"). The URL Standard wants plain UTS #46.
#include "platform/url/idna.h"

#include <algorithm>
#include <vector>

#include "platform/url/forbidden.h"
#include "platform/url/input.h"
#include "platform/url/punycode.h"
#include "platform/url/unicode_data.h"
#include "platform/url/unicode_tables.h"

namespace whatwg::detail {

namespace {

using namespace tables;

constexpr char32_t zwnj = 0x200C, zwj = 0x200D;

constexpr std::uint32_t bit(bidi_class b) { return 1u << static_cast<unsigned>(b); }
constexpr std::uint32_t rtl_classes =
    bit(bidi_class::R) | bit(bidi_class::AL) | bit(bidi_class::AN);
static_assert([] {
  for (char32_t c = 0; c < 0x80; ++c)
    if (static_cast<std::uint32_t>(ascii_facts.of[c] >> 32) & fact_nfc_attention) return false;
  return true;
}());  // the mapping pass's ASCII runs rely on it
static_assert([] {
  for (char32_t c = 0; c < 0x80; ++c) {
    const std::uint32_t p = props(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c);
    const auto bidi = static_cast<bidi_class>(props_bidi(p));
    if (props_status(p) != 0 || props_mark(p) || (bit(bidi) & rtl_classes)) return false;
  }
  return true;
}());  // what lets a part of ASCII go without a look at its code points
static_assert(props_bidi(props(zwnj)) == static_cast<std::uint32_t>(bidi_class::BN) &&
              props_bidi(props(zwj)) == static_cast<std::uint32_t>(bidi_class::BN));

// What the mapping pass found in one label, so the checks after it need not walk it again.
struct label_facts {
  std::uint32_t begin = 0, end = 0;  // in the mapped text; for a plain label, in the output
  std::uint32_t seen = 0;            // the facts of its code points or-ed (unicode_tables.h);
                                     // for a Punycode label, its decoded form's bidi classes
  int decoded = -1;                  // for Punycode labels, their decoded form's index
  bool plain = false;                // ASCII in the input, copied lower-cased to the output
};

// The mapped text of a domain's parts that are not plain ASCII, the facts of all its labels,
// and what holds for the part being mapped.
struct mapped_domain {
  mapped_domain(std::u32string& t, std::vector<label_facts>& l) : text(t), labels(l) {}

  std::u32string& text;  // sized ahead; `size` code points of it are the text
  std::vector<label_facts>& labels;
  std::size_t size = 0;
  std::size_t label_count = 0;  // labels[0, label_count) are the domain's
  label_facts label;
  std::uint8_t last_ccc = 0;
  bool not_nfc_quick = false;  // NFC might change the text

  // Most code points need no more than their facts or-ed in: only those the NFC quick check
  // does not pass at once, or of a combining class, have their order and neighbour looked at.
  void add(char32_t cp, std::uint64_t props_facts) {
    const auto facts = static_cast<std::uint32_t>(props_facts >> 32);
    if (facts & fact_nfc_attention) [[unlikely]] {
      const auto p = static_cast<std::uint32_t>(props_facts);
      const std::uint8_t ccc = props_ccc(p);
      if (!props_nfc_yes(p) || (ccc != 0 && last_ccc > ccc))
        not_nfc_quick |= ccc != 0 || last_ccc != 0 || !stays_after(size ? text[size - 1] : 0, cp);
      last_ccc = ccc;
    } else {
      last_ccc = 0;
    }
    text[size++] = cp;
    label.seen |= facts;
  }

  // Labels go into a vector kept per thread, by index: push_back's growth check and call
  // cost more than the rest of a label's bookkeeping.
  void push(const label_facts& l) {
    if (label_count == labels.size()) [[unlikely]]
      labels.resize(label_count * 2 + 4);
    labels[label_count++] = l;
  }

  void store_label() {
    label.end = static_cast<std::uint32_t>(size);
    push(label);
  }

  // A new label of mapped text. After a '.', as in the domain, so that the look at a code
  // point's neighbour sees what it would see in the whole mapped domain.
  void start_label(bool after_dot) {
    if (after_dot) text[size++] = U'.';
    label = {};
    label.begin = static_cast<std::uint32_t>(size);
    last_ccc = 0;
  }

  void end_label() {
    store_label();
    start_label(true);
  }

  void add_mapped(char32_t cp) {
    if (cp == U'.')
      end_label();
    else
      add(cp, cp < 0x80 ? ascii_facts.of[cp] : props_and_facts(cp));
  }

  // The facts afresh for the text from `from` on, whose labels start at `first_label`, after
  // normalisation changed it.
  void rescan(std::size_t from, std::size_t first_label) {
    const std::size_t n = size;
    label_count = first_label;
    size = from;
    label = {};
    label.begin = static_cast<std::uint32_t>(from);
    last_ccc = 0;
    not_nfc_quick = false;
    for (std::size_t i = from; i < n; ++i) add_mapped(text[i]);
    store_label();
  }
};

// Decodes the part of a domain from `p` up to its next '.' (or `end`) and applies the UTS #46
// mapping in the same pass: mapped code points are replaced, ignored ones dropped, disallowed
// ones kept for validation to refuse. A mapping to '.' (as of U+3002) ends a label within
// the part. Returns where it stopped; the caller stores the part's last label.
const unsigned char* decode_and_map(const unsigned char* p, const unsigned char* const end,
                                    mapped_domain& d) {
  while (p < end) {
    unsigned b0 = *p;
    if (b0 < 0x80) {
      // A run of ASCII: none of it needs a look for NFC.
      do {
        if (b0 == '.') {
          d.last_ccc = 0;
          return p;
        }
        const char32_t c = b0 - 'A' < 26u ? b0 + ('a' - 'A') : b0;  // the only ASCII mapping
        d.text[d.size++] = c;
        d.label.seen |= static_cast<std::uint32_t>(ascii_facts.of[c] >> 32);
      } while (++p < end && (b0 = *p) < 0x80);
      d.last_ccc = 0;
      continue;
    }
    const utf8_sequence seq = decode_well_formed(p);
    p += seq.length;
    const char32_t cp = seq.cp;
    const std::uint64_t props_facts = props_and_facts(cp);
    const auto facts = static_cast<std::uint32_t>(props_facts >> 32);
    if (!(facts & (fact_not_valid | fact_nfc_attention))) [[likely]] {
      // Valid, and nothing for NFC to look at: what add does, without its tests.
      d.text[d.size++] = cp;
      d.label.seen |= facts;
      d.last_ccc = 0;
      continue;
    }
    const auto status =
        static_cast<idna_status>(props_status(static_cast<std::uint32_t>(props_facts)));
    if (status == idna_status::valid) {
      d.add(cp, props_facts);
    } else if (status == idna_status::mapped) {
      const std::uint32_t data = uts46_value(cp);
      const char32_t* replacement = uts46_pool + (data >> 8);
      const std::size_t length = (data >> 2) & 63;
      const std::size_t need = d.size + length + static_cast<std::size_t>(end - p) + 1;
      if (need > d.text.size()) d.text.resize(need + 16);
      for (std::size_t k = 0; k < length; ++k) d.add_mapped(replacement[k]);
    } else if (status != idna_status::ignored) {
      d.add(cp, props_facts);
    }
  }
  return p;
}

bool is_ascii(std::u32string_view s) {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

bool joiner_context_ok(std::u32string_view label, std::size_t at) {
  if (at > 0 && combining_class(label[at - 1]) == 9) return true;  // after a virama
  if (label[at] == zwj) return false;
  // ZWNJ between a left-joining and a right-joining letter, transparent ones aside.
  std::size_t i = at;
  bool left = false;
  while (i > 0) {
    joining_type t = joining_of(label[--i]);
    if (t == joining_type::T) continue;
    left = t == joining_type::L || t == joining_type::D;
    break;
  }
  if (!left) return false;
  for (std::size_t j = at + 1; j < label.size(); ++j) {
    joining_type t = joining_of(label[j]);
    if (t == joining_type::T) continue;
    return t == joining_type::R || t == joining_type::D;
  }
  return false;
}

// The validity criteria for non-transitional processing (bidi apart: it needs the whole
// domain), for a label that came from Punycode, which may not be NFC or valid. Mapped labels
// are judged by their facts in domain_to_ascii.
bool decoded_label_valid(std::u32string_view label) {
  if (label.empty()) return true;
  if (!is_nfc_quick(label)) {
    std::u32string normal(label);
    nfc(normal);
    if (normal != label) return false;
  }
  if (label.size() >= 4 && label.substr(0, 4) == U"xn--") return false;
  if (is_mark(label[0])) return false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c == '.') return false;
    if (idna_status_of(c) != idna_status::valid) return false;
    if ((c == zwnj || c == zwj) && !joiner_context_ok(label, i)) return false;
  }
  return true;
}

// RFC 5893 section 2, rules 1 to 6, from what a label's facts and ends tell: its first
// class, its last class that is not NSM (`other` if there is none) and the set of classes
// in it.
bool bidi_classes_ok(std::uint32_t seen, bidi_class first, bidi_class last) {
  using bc = bidi_class;
  seen &= fact_bidi_mask;
  if (first == bc::L) {
    constexpr std::uint32_t allowed = bit(bc::L) | bit(bc::EN) | bit(bc::ES) | bit(bc::CS) |
                                      bit(bc::ET) | bit(bc::ON) | bit(bc::BN) | bit(bc::NSM);
    return (seen & ~allowed) == 0 && (last == bc::L || last == bc::EN);
  }
  if (first != bc::R && first != bc::AL) return false;
  if (seen & (bit(bc::L) | bit(bc::other))) return false;
  if ((seen & bit(bc::EN)) && (seen & bit(bc::AN))) return false;
  return last == bc::R || last == bc::AL || last == bc::EN || last == bc::AN;
}

bool bidi_facts_ok(const label_facts& l, std::u32string_view label) {
  if (label.empty()) return true;
  std::size_t end = label.size();
  while (end > 0 && bidi_of(label[end - 1]) == bidi_class::NSM) --end;
  return bidi_classes_ok(l.seen, bidi_of(label[0]),
                         end > 0 ? bidi_of(label[end - 1]) : bidi_class::other);
}

// NFC of the mapped text from `from` on, whose labels start at `first_label`, and their facts
// afresh: composition can change code points. `still_to_map` bytes of the domain follow. A
// '.' stays where it is and nothing composes across it, so a part is normalised alone.
void normalise_part(mapped_domain& d, std::size_t from, std::size_t first_label,
                    std::size_t still_to_map) {
  thread_local std::u32string part;
  part.assign(d.text.data() + from, d.size - from);
  nfc(part);
  const std::size_t need = from + part.size() + still_to_map + 1;
  if (d.text.size() < need) d.text.resize(need);
  std::copy(part.begin(), part.end(), d.text.begin() + from);
  d.size = from + part.size();
  d.rescan(from, first_label);
}

// Each byte of a plain part as it is written, lower-cased; part_end for '.' and the bytes
// that are not ASCII, and forbidden_byte for a forbidden domain code point (written as it
// is). One table read instead of four tests.
constexpr unsigned char part_end = 0x80, forbidden_byte = 0x81;
constexpr struct plain_byte_table {
  unsigned char of[256];
} plain_byte = [] {
  plain_byte_table t{};
  for (unsigned b = 0; b < 256; ++b)
    t.of[b] = static_cast<unsigned char>(b == '.' || b >= 0x80       ? part_end
                                         : forbidden_domain_bytes[b] ? forbidden_byte
                                         : b - 'A' < 26u             ? b + ('a' - 'A')
                                                                     : b);
  return t;
}();

// The bidi classes of the forbidden domain code points: a label whose facts show none of
// them holds none, and its code points need no look.
constexpr std::uint32_t forbidden_classes = bit(bidi_class::other) | bit(bidi_class::CS) |
                                            bit(bidi_class::ET) | bit(bidi_class::ON) |
                                            bit(bidi_class::BN);
static_assert([] {
  for (char32_t c = 0; c < 0x80; ++c)
    if (forbidden_domain_bytes[c] && !(bit(static_cast<bidi_class>(props_bidi(props(c)))) &
                                       forbidden_classes))
      return false;
  return true;
}());

bool holds_forbidden(std::u32string_view label) {
  for (char32_t c : label)
    if (c < 0x80 && forbidden_domain_bytes[c]) return true;
  return false;
}

// The output as it is built: `size` bytes of `text`, a buffer kept from call to call. Room is
// asked for before each write, so that the writes need no checks of their own and the
// buffer grows only for a domain longer than any before.
struct output {
  std::string& text;
  std::size_t size = 0;
  bool forbidden = false;  // a forbidden domain code point is written

  char* room(std::size_t n) {
    if (size + n > text.size()) [[unlikely]]
      grow(size + n);
    return text.data() + size;
  }
  [[gnu::noinline]] void grow(std::size_t need) { text.resize(std::max(need, text.size() * 2)); }
  void put(char c) {
    *room(1) = c;
    ++size;
  }
  void append(std::string_view s) {
    std::copy(s.begin(), s.end(), room(s.size()));
    size += s.size();
  }
};

// "xn--" and the encoding of `label`. Inline: one call per label is felt on short ones.
[[gnu::always_inline]] inline bool write_punycode(std::u32string_view label, output& o) {
  if (label.size() <= punycode_short_label) {
    char* const at = o.room(4 + punycode_short_room);
    std::copy_n("xn--", 4, at);
    if (const char* const end = punycode_encode_short(label, at + 4)) {
      o.size = static_cast<std::size_t>(end - o.text.data());
      return true;
    }
  }
  std::string encoded = "xn--";
  if (!punycode_encode(label, encoded)) return false;
  o.append(encoded);
  return true;
}

// A label of "xn--" and `digits`: checked in its decoded form, which is written out encoded
// afresh. `digits` may lie in the output beyond its size: it is read before the write.
bool take_punycode_label(std::string_view digits, label_facts& l,
                         std::vector<std::u32string>& decoded_labels, bool& bidi_domain,
                         output& o) {
  std::u32string& decoded = decoded_labels.emplace_back();
  if (!punycode_decode(digits, decoded)) return false;
  if (decoded.empty() || is_ascii(decoded)) return false;
  if (!decoded_label_valid(decoded)) return false;
  l.decoded = static_cast<int>(decoded_labels.size() - 1);
  // From here on the label's facts are the bidi classes of its decoded form.
  l.seen = 0;
  for (char32_t c : decoded) l.seen |= bit(bidi_of(c));
  bidi_domain = bidi_domain || (l.seen & rtl_classes) != 0;
  o.forbidden = o.forbidden || holds_forbidden(decoded);
  return write_punycode(decoded, o);
}

// A label of mapped text: checked by its facts (or decoded, for Punycode) and written out.
bool take_mapped_label(label_facts& l, std::u32string_view label,
                       std::vector<std::u32string>& decoded_labels, bool& bidi_domain,
                       output& o) {
  if (l.seen & fact_not_valid) return false;  // a code point that is not valid
  if (label.size() >= 4 && label.substr(0, 4) == U"xn--") {
    if (l.seen & fact_not_ascii) return false;
    const std::string digits(label.begin() + 4, label.end());
    return take_punycode_label(digits, l, decoded_labels, bidi_domain, o);
  }
  if (label.empty()) return true;
  if (props_mark(props(label[0]))) return false;
  if (l.seen & bit(bidi_class::BN))  // the class of ZWNJ and ZWJ
    for (std::size_t i = 0; i < label.size(); ++i)
      if ((label[i] == zwnj || label[i] == zwj) && !joiner_context_ok(label, i)) return false;
  bidi_domain = bidi_domain || (l.seen & rtl_classes) != 0;
  if (l.seen & forbidden_classes) o.forbidden = o.forbidden || holds_forbidden(label);
  if (!(l.seen & fact_not_ascii)) {
    std::copy(label.begin(), label.end(), o.room(label.size()));  // all below 0x80
    o.size += label.size();
    return true;
  }
  return write_punycode(label, o);
}

// The bidi rule for a plain label, by the facts of its bytes.
static_assert([] {
  for (char32_t c = 0; c < 0x80; ++c)
    if (props_bidi(props(c)) == static_cast<std::uint32_t>(bidi_class::NSM)) return false;
  return true;
}());  // so a plain label's last class is its last byte's
bool plain_bidi_ok(std::string_view label) {
  if (label.empty()) return true;
  std::uint32_t seen = 0;
  for (char c : label) seen |= static_cast<std::uint32_t>(ascii_facts.of[c & 0x7F] >> 32);
  const auto class_of = [](char c) {
    const auto p = static_cast<std::uint32_t>(ascii_facts.of[c & 0x7F]);
    return static_cast<bidi_class>(props_bidi(p));
  };
  return bidi_classes_ok(seen, class_of(label.front()), class_of(label.back()));
}

}  // namespace

domain_result domain_to_ascii(std::string_view domain, std::string& out) {
  // The buffers are kept per thread: their allocations cost more than the rest of the work
  // on a host of ordinary length. The output is copied once, when it is complete.
  thread_local std::u32string text;
  thread_local std::vector<label_facts> label_store;
  thread_local std::string built;
  // Every code point takes at least one byte and a '.' one: only mappings can need more.
  if (text.size() < domain.size() + 1) text.resize(domain.size() + 1);
  mapped_domain d{text, label_store};
  output o{built};
  std::vector<std::u32string> decoded_labels;
  bool bidi_domain = false;

  // Part by part, up to each '.'. A part of ASCII is a label that mapping only lower-cases
  // and that holds only valid code points and no marks, joiners or right-to-left ones: it
  // is copied lower-cased, as in an ASCII domain, and only a bidi domain looks at it again.
  // Other parts are mapped and normalised, and may hold more labels (U+3002 maps to '.').
  const auto* const begin = reinterpret_cast<const unsigned char*>(domain.data());
  const auto* const end = begin + domain.size();
  const auto* p = begin;
  for (;;) {
    // Lower-cased into the output's room as it is read, in case it is plain.
    char* const at = o.room(static_cast<std::size_t>(end - p));
    char* w = at;
    const unsigned char* q = p;
    bool forbidden = false;  // for a plain part only: "<\u0338" composes to U+226E
    for (;;) {
      unsigned char c = 0;
      for (; q != end && (c = plain_byte.of[*q]) < 0x80; ++q) *w++ = static_cast<char>(c);
      if (q == end || c != forbidden_byte) break;
      forbidden = true;
      *w++ = static_cast<char>(*q++);
    }
    if (q == end || *q == '.') {
      o.forbidden = o.forbidden || forbidden;
      label_facts l;
      l.plain = true;
      l.begin = static_cast<std::uint32_t>(o.size);
      if (w - at >= 4 && std::equal(at, at + 4, "xn--")) {
        const std::string_view digits(at + 4, static_cast<std::size_t>(w - at - 4));
        if (!take_punycode_label(digits, l, decoded_labels, bidi_domain, o))
          return domain_result::invalid;
      } else {
        o.size += static_cast<std::size_t>(w - at);
      }
      l.end = static_cast<std::uint32_t>(o.size);
      d.push(l);
      p = q;
    } else {
      d.start_label(p != begin);
      const std::size_t from = d.label.begin, first = d.label_count;
      p = decode_and_map(p, end, d);
      d.store_label();
      if (d.not_nfc_quick) normalise_part(d, from, first, static_cast<std::size_t>(end - p));
      for (std::size_t i = first; i < d.label_count; ++i) {
        if (i != first) o.put('.');
        label_facts& l = label_store[i];
        const std::u32string_view label(text.data() + l.begin, l.end - l.begin);
        if (!take_mapped_label(l, label, decoded_labels, bidi_domain, o))
          return domain_result::invalid;
      }
    }
    if (p == end) break;
    o.put('.');
    ++p;
  }

  if (bidi_domain) {
    const std::string_view written(built.data(), o.size);
    for (std::size_t i = 0; i < d.label_count; ++i) {
      const label_facts& l = label_store[i];
      const bool ok =
          l.decoded >= 0 ? bidi_facts_ok(l, decoded_labels[l.decoded])
          : l.plain      ? plain_bidi_ok(written.substr(l.begin, l.end - l.begin))
                         : bidi_facts_ok(l, std::u32string_view(text.data() + l.begin,
                                                                l.end - l.begin));
      if (!ok) return domain_result::invalid;
    }
  }

  if (o.size == 0) return domain_result::invalid;
  out.assign(built.data(), o.size);
  return o.forbidden ? domain_result::forbidden : domain_result::ok;
}

}  // namespace whatwg::detail
