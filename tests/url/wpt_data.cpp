#include "tests/url/wpt_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace url_test {

namespace {

// Returns the value of four hex digits starting at at, or -1 when fewer than four remain or any is
// not hex; "d800" gives 55296.
int hex4(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

std::string replace_lone_surrogates(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A backslash that ends the text is copied as it is.
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out.push_back(in[i]);
      continue;
    }
    if (in[i + 1] != 'u') {
      out.append(in, i, 2);
      ++i;
      continue;
    }
    int v = hex4(in, i + 2);
    bool high = v >= 0xd800 && v <= 0xdbff, low = v >= 0xdc00 && v <= 0xdfff;
    if (high && in.compare(i + 6, 2, "\\u") == 0) {
      int next = hex4(in, i + 8);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out.append(in, i, 12);
        i += 11;
        continue;
      }
    }
    out.append(high || low ? "\\ufffd" : in.substr(i, 6));
    i += 5;
  }
  return out;
}

}  // namespace

nlohmann::json load_wpt_json(const std::string& name) {
  std::string path = std::string(URL_TESTDATA_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace url_test
