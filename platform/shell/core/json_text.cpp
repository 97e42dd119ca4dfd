/*
 * Appends a string to an output buffer as a quoted JSON string literal. Unchanged runs of
 * printable ASCII are copied in one append. Quote, backslash and control bytes are escaped. Bytes
 * from 0x80 up are checked as UTF-8: a valid sequence is copied as is, and an invalid one becomes
 * utf8::replacement.
 */
#include "platform/shell/json_text.h"

#include "platform/text/utf8.h"

namespace webshell {

namespace {

// Includes 0x7f, which JSON does not require to be escaped.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of text that need nothing go over in one piece.
    std::size_t run = i;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    out.append(s, i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      utf8::step st = utf8::decode(s.substr(i));
      // Either way i moves on by st.length, so one bad sequence becomes one replacement and the
      // scan resumes after it.
      if (st.valid) out.append(s, i, st.length);
      else utf8::append(out, utf8::replacement);
      i += st.length;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out += '"';
}

}  // namespace webshell
