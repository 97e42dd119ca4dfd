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

// Well-formed input is guaranteed by the caller.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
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
    out.push_back(cp);
    i += n;
  }
  return out;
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
// domain). `decoded` for labels that came from Punycode, which may not be NFC or valid.
bool label_valid(std::u32string_view label, bool decoded) {
  if (label.empty()) return true;
  if (decoded) {
    std::u32string normal(label);
    nfc(normal);
    if (normal != label) return false;
    if (label.size() >= 4 && label.substr(0, 4) == U"xn--") return false;
  }
  if (is_mark(label[0])) return false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c == '.') return false;
    if (idna_map(c).status != idna_status::valid) return false;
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
  // Map, then normalise.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : decode_utf8(domain)) {
    idna_mapping m = idna_map(c);
    if (m.status == idna_status::mapped)
      mapped.append(m.replacement);
    else if (m.status != idna_status::ignored)
      mapped.push_back(c);  // disallowed code points fail validation below
  }
  nfc(mapped);

  // Break into labels; Punycode labels are checked in their Unicode form.
  std::vector<std::u32string> labels;
  for (std::size_t start = 0;;) {
    std::size_t dot = mapped.find(U'.', start);
    std::u32string label =
        mapped.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
    if (label.size() >= 4 && label.compare(0, 4, U"xn--") == 0) {
      if (!is_ascii(label)) return false;
      std::string ascii(label.begin() + 4, label.end());
      std::u32string decoded;
      if (!punycode_decode(ascii, decoded)) return false;
      if (decoded.empty() || is_ascii(decoded)) return false;
      if (!label_valid(decoded, true)) return false;
      label = std::move(decoded);
    } else if (!label_valid(label, false)) {
      return false;
    }
    labels.push_back(std::move(label));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }

  bool bidi_domain = false;
  for (const auto& label : labels) bidi_domain = bidi_domain || is_rtl_label(label);
  if (bidi_domain)
    for (const auto& label : labels)
      if (!bidi_label_ok(label)) return false;

  out.clear();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out.push_back('.');
    const std::u32string& label = labels[i];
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
