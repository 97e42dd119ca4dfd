// libidn2 is not used here: it applies IDNA2008 on top of the UTS #46 mapping (rejecting
// symbols such as U+2665 that UTS #46 allows), always checks hyphens and DNS lengths, and
// ships an older mapping table (U+1E9E to "ss"). The URL Standard wants plain UTS #46.
#include "platform/url/idna.h"

#include <vector>

#include "platform/url/punycode.h"
#include "platform/url/unicode_data.h"

namespace whatwg::detail {

namespace {

constexpr char32_t zwnj = 0x200C, zwj = 0x200D;

// What one pass over the mapped text found, so the checks after it need not look again.
struct mapped_scan {
  bool nfc_quick = true;  // already NFC by the quick check
  bool plain = true;      // every code point valid, none a joiner (labels then need no walk)
  bool rtl = false;       // an R, AL or AN code point
};

void scan(char32_t c, mapped_scan& sc, std::uint8_t& last_ccc) {
  const code_point_info i = info_of(c);
  if (!i.nfc_yes || (i.ccc != 0 && last_ccc > i.ccc)) sc.nfc_quick = false;
  last_ccc = i.ccc;
  if (i.status != idna_status::valid || c == zwnj || c == zwj) sc.plain = false;
  if (i.bidi == bidi_class::R || i.bidi == bidi_class::AL || i.bidi == bidi_class::AN) sc.rtl = true;
}

// Decodes `s` (well-formed: the caller guarantees it) and applies the UTS #46 mapping in
// the same pass: mapped code points are replaced, ignored ones dropped, disallowed ones kept
// for validation to refuse.
mapped_scan decode_and_map(std::string_view s, std::u32string& out) {
  mapped_scan sc;
  std::uint8_t last_ccc = 0;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t n;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F;
      n = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F;
      n = 3;
    } else {
      cp = b & 0x07;
      n = 4;
    }
    if (i + n > s.size()) break;
    for (std::size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp < 0x80 && cp != '.' && !(cp >= 'A' && cp <= 'Z')) {
      out.push_back(cp);  // ASCII other than capitals maps to itself and is valid
      last_ccc = 0;
      if (cp != '-' && !(cp >= 'a' && cp <= 'z') && !(cp >= '0' && cp <= '9')) scan(cp, sc, last_ccc);
      continue;
    }
    if (cp == '.') {
      out.push_back(cp);
      last_ccc = 0;
      continue;
    }
    const idna_status status = idna_status_of(cp);
    if (status == idna_status::mapped) {
      for (char32_t c : idna_map(cp).replacement) {
        out.push_back(c);
        if (c == '.') last_ccc = 0;
        else scan(c, sc, last_ccc);
      }
    } else if (status != idna_status::ignored) {
      out.push_back(cp);
      scan(cp, sc, last_ccc);
    }
  }
  return sc;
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
// domain). `decoded` for labels that came from Punycode, which may not be NFC or valid;
// `plain` when every code point is known valid and no joiner.
bool label_valid(std::u32string_view label, bool decoded, bool plain = false) {
  if (label.empty()) return true;
  if (plain) return !is_mark(label[0]);
  if (decoded) {
    if (!is_nfc_quick(label)) {
      std::u32string normal(label);
      nfc(normal);
      if (normal != label) return false;
    }
    if (label.size() >= 4 && label.substr(0, 4) == U"xn--") return false;
  }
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

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  // Map, then normalise. The buffers are kept per thread: their allocations cost more than
  // the rest of the work on a host of ordinary length.
  thread_local std::u32string mapped;
  thread_local std::vector<std::u32string_view> labels;
  mapped.clear();
  labels.clear();
  mapped_scan sc = decode_and_map(domain, mapped);
  if (!sc.nfc_quick) {
    // Composition can change code points: scan the normal form afresh.
    nfc(mapped);
    sc = {};
    std::uint8_t last_ccc = 0;
    for (char32_t c : mapped) {
      if (c == '.') last_ccc = 0;
      else scan(c, sc, last_ccc);
    }
  }

  // Break into labels, views of `mapped` or, for Punycode labels, of their decoded form,
  // in which they are checked.
  std::size_t label_count = 1;
  for (char32_t c : mapped) label_count += c == U'.';
  std::vector<std::u32string> decoded_labels;  // reserved at first use: views stay valid
  const std::u32string_view all(mapped);
  for (std::size_t start = 0;;) {
    const std::size_t dot = all.find(U'.', start);
    std::u32string_view label = all.substr(start, dot == std::u32string_view::npos ? all.npos : dot - start);
    if (label.size() >= 4 && label.substr(0, 4) == U"xn--") {
      if (!is_ascii(label)) return false;
      std::string ascii(label.begin() + 4, label.end());
      if (decoded_labels.empty()) decoded_labels.reserve(label_count);
      std::u32string& decoded = decoded_labels.emplace_back();
      if (!punycode_decode(ascii, decoded)) return false;
      if (decoded.empty() || is_ascii(decoded)) return false;
      if (!label_valid(decoded, true)) return false;
      label = decoded;
    } else if (!label_valid(label, false, sc.plain)) {
      return false;
    }
    labels.push_back(label);
    if (dot == std::u32string_view::npos) break;
    start = dot + 1;
  }

  bool bidi_domain = sc.rtl;
  for (const auto& decoded : decoded_labels) bidi_domain = bidi_domain || is_rtl_label(decoded);
  if (bidi_domain)
    for (const auto& label : labels)
      if (!bidi_label_ok(label)) return false;

  out.clear();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out.push_back('.');
    const std::u32string_view label = labels[i];
    if (is_ascii(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
    } else {
      out.append("xn--");
      if (!punycode_encode(label, out)) return false;
    }
  }
  return !out.empty();
}

}  // namespace whatwg::detail
