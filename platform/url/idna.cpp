// libidn2 is not used here: it applies IDNA2008 on top of the UTS #46 mapping (rejecting
// symbols such as U+2665 that UTS #46 allows), always checks hyphens and DNS lengths, and
// ships an older mapping table (U+1E9E to "ss"). The URL Standard wants plain UTS #46.
#include "platform/url/idna.h"

#include <algorithm>
#include <span>
#include <vector>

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
static_assert(props_bidi(props(zwnj)) == static_cast<std::uint32_t>(bidi_class::BN) &&
              props_bidi(props(zwj)) == static_cast<std::uint32_t>(bidi_class::BN));

// What the mapping pass found in one label, so the checks after it need not walk it again.
struct label_facts {
  std::uint32_t begin = 0, end = 0;  // in the mapped text
  std::uint32_t seen = 0;            // the facts of its code points or-ed (unicode_tables.h)
  int decoded = -1;                  // for Punycode labels, their decoded form's index
};

// The mapped text of a domain, its labels' facts, and what holds for the whole of it.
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
  void store_label() {
    label.end = static_cast<std::uint32_t>(size);
    if (label_count == labels.size()) [[unlikely]]
      labels.resize(label_count * 2 + 4);
    labels[label_count++] = label;
  }

  void end_label() {
    store_label();
    text[size++] = U'.';
    label = {};
    label.begin = static_cast<std::uint32_t>(size);
    last_ccc = 0;
  }

  void add_mapped(char32_t cp) {
    if (cp == U'.')
      end_label();
    else
      add(cp, cp < 0x80 ? ascii_facts.of[cp] : props_and_facts(cp));
  }

  // The facts afresh, after normalisation changed the text.
  void rescan() {
    const std::size_t n = size;
    label_count = 0;
    size = 0;
    label = {};
    last_ccc = 0;
    not_nfc_quick = false;
    for (std::size_t i = 0; i < n; ++i) add_mapped(text[i]);
    finish();
  }

  void finish() { store_label(); }
};

// Decodes `s` and applies the UTS #46 mapping in the same pass: mapped code points are
// replaced, ignored ones dropped, disallowed ones kept for validation to refuse. False for
// ill-formed UTF-8: the decoder would make it U+FFFD, which no domain may hold.
bool decode_and_map(std::string_view s, mapped_domain& d) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  // Every code point takes at least one byte and a dot one: only mappings can need more.
  if (d.text.size() < s.size() + 1) d.text.resize(s.size() + 1);
  while (p < end) {
    unsigned b0 = *p;
    if (b0 < 0x80) {
      // A run of ASCII: none of it needs a look for NFC.
      do {
        if (b0 == '.') {
          d.end_label();
        } else {
          const char32_t c = b0 - 'A' < 26u ? b0 + ('a' - 'A') : b0;  // the only ASCII mapping
          d.text[d.size++] = c;
          d.label.seen |= static_cast<std::uint32_t>(ascii_facts.of[c] >> 32);
        }
      } while (++p < end && (b0 = *p) < 0x80);
      d.last_ccc = 0;
      continue;
    }
    const utf8_sequence seq = decode_sequence(p, end);
    if (seq.length == 0) return false;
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
    const auto status = static_cast<idna_status>(props_status(static_cast<std::uint32_t>(props_facts)));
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
  d.finish();
  return true;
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

bool is_rtl_label(std::u32string_view label) {
  for (char32_t c : label) {
    bidi_class b = bidi_of(c);
    if (b == bidi_class::R || b == bidi_class::AL || b == bidi_class::AN) return true;
  }
  return false;
}

// RFC 5893 section 2, rules 1 to 6.
bool bidi_label_ok(std::u32string_view label) {
  if (label.empty()) return true;
  using bc = bidi_class;
  const bc first = bidi_of(label[0]);
  if (first != bc::L && first != bc::R && first != bc::AL) return false;
  std::size_t end = label.size();
  while (end > 0 && bidi_of(label[end - 1]) == bc::NSM) --end;
  if (end == 0) return false;
  const bc last = bidi_of(label[end - 1]);
  if (first == bc::L) {
    for (char32_t c : label) {
      bc b = bidi_of(c);
      if (b != bc::L && b != bc::EN && b != bc::ES && b != bc::CS && b != bc::ET && b != bc::ON &&
          b != bc::BN && b != bc::NSM)
        return false;
    }
    return last == bc::L || last == bc::EN;
  }
  bool en = false, an = false;
  for (char32_t c : label) {
    bc b = bidi_of(c);
    if (b == bc::L || b == bc::other) return false;
    en = en || b == bc::EN;
    an = an || b == bc::AN;
  }
  if (en && an) return false;
  return last == bc::R || last == bc::AL || last == bc::EN || last == bc::AN;
}

// The same rules from a label's facts: its first class, its last class that is not NSM and
// the set of classes in it.
bool bidi_facts_ok(const label_facts& l, std::u32string_view label) {
  if (label.empty()) return true;
  using bc = bidi_class;
  const auto first = static_cast<bc>(props_bidi(props(label[0])));
  std::size_t end = label.size();
  while (end > 0 && bidi_of(label[end - 1]) == bc::NSM) --end;
  const bc last = end > 0 ? bidi_of(label[end - 1]) : bc::other;
  const std::uint32_t seen = l.seen & fact_bidi_mask;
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

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  // Map, then normalise. The buffers are kept per thread: their allocations cost more than
  // the rest of the work on a host of ordinary length.
  thread_local std::u32string text;
  thread_local std::vector<label_facts> label_store;
  mapped_domain d{text, label_store};
  if (!decode_and_map(domain, d)) return false;
  if (d.not_nfc_quick) {
    // Composition can change code points: gather the facts afresh from the normal form.
    text.resize(d.size);
    nfc(text);
    d.size = text.size();
    d.rescan();
  }
  const std::u32string_view all(text.data(), d.size);
  const std::span<label_facts> labels(label_store.data(), d.label_count);

  // Punycode labels are checked in their decoded form; the others by their facts.
  std::vector<std::u32string> decoded_labels;  // reserved at first use: views stay valid
  bool bidi_domain = false;
  for (label_facts& l : labels) {
    const std::u32string_view label = all.substr(l.begin, l.end - l.begin);
    if (l.seen & fact_not_valid) return false;  // a code point that is not valid
    if (label.size() >= 4 && label.substr(0, 4) == U"xn--") {
      if (l.seen & fact_not_ascii) return false;
      std::string ascii(label.begin() + 4, label.end());
      if (decoded_labels.empty()) decoded_labels.reserve(labels.size());
      std::u32string& decoded = decoded_labels.emplace_back();
      if (!punycode_decode(ascii, decoded)) return false;
      if (decoded.empty() || is_ascii(decoded)) return false;
      if (!decoded_label_valid(decoded)) return false;
      l.decoded = static_cast<int>(decoded_labels.size() - 1);
      bidi_domain = bidi_domain || is_rtl_label(decoded);
      continue;
    }
    if (label.empty()) continue;
    if (props_mark(props(label[0]))) return false;
    if (l.seen & bit(bidi_class::BN))  // the class of ZWNJ and ZWJ
      for (std::size_t i = 0; i < label.size(); ++i)
        if ((label[i] == zwnj || label[i] == zwj) && !joiner_context_ok(label, i)) return false;
    bidi_domain = bidi_domain || (l.seen & rtl_classes) != 0;
  }

  if (bidi_domain)
    for (const label_facts& l : labels) {
      const bool ok = l.decoded >= 0 ? bidi_label_ok(decoded_labels[l.decoded])
                                     : bidi_facts_ok(l, all.substr(l.begin, l.end - l.begin));
      if (!ok) return false;
    }

  // Built where the capacity stays from call to call, then copied once: appending to `out`
  // label by label would grow it (a reallocation and copy each time) on most hosts.
  thread_local std::string built;
  built.clear();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) built.push_back('.');
    const label_facts& l = labels[i];
    if (l.decoded >= 0) {
      built.append("xn--");
      if (!punycode_encode(decoded_labels[l.decoded], built)) return false;
    } else if (!(l.seen & fact_not_ascii)) {
      const std::size_t at = built.size(), length = l.end - l.begin;
      built.resize(at + length);
      std::copy_n(text.data() + l.begin, length, built.data() + at);  // all below 0x80
    } else {
      built.append("xn--");
      if (!punycode_encode(all.substr(l.begin, l.end - l.begin), built)) return false;
    }
  }
  out.assign(built);
  return !out.empty();
}

}  // namespace whatwg::detail
