// Hostile input must never crash the parser, and what it serialises must read back as
// itself: parse(href(parse(x))) gives href(parse(x)) again. The first byte picks a base so
// relative forms are reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace {

const whatwg::url_record* base_for(std::uint8_t selector) {
  static const whatwg::url_record bases[] = {
      *whatwg::parse("http://user:pass@example.org:81/dir/file?q#f").value,
      *whatwg::parse("file:///C:/dir/file").value,
      *whatwg::parse("sc://host/a/b").value,
      *whatwg::parse("about:blank").value,
  };
  return selector < 4 ? &bases[selector] : nullptr;
}

[[noreturn]] void fail(std::string_view what, std::string_view input, const std::string& href,
                       const std::string& again) {
  std::fprintf(stderr, "%.*s\n  input: %.*s\n  href:  %s\n  again: %s\n",
               static_cast<int>(what.size()), what.data(), static_cast<int>(input.size()),
               input.data(), href.c_str(), again.c_str());
  std::abort();
}

void touch_components(const whatwg::url_record& u) {
  volatile std::size_t sink = whatwg::protocol(u).size() + whatwg::host_with_port(u).size() +
                              whatwg::hostname(u).size() + whatwg::port_text(u).size() +
                              whatwg::pathname(u).size() + whatwg::search(u).size() +
                              whatwg::hash(u).size() + whatwg::origin(u).size();
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  whatwg::parse_result r = whatwg::parse(input, base_for(data[0] % 8));
  if (!r.ok()) {
    if (r.error.empty()) fail("failure without an error text", input, "", "");
    return 0;
  }
  touch_components(*r.value);
  const std::string href = whatwg::href(*r.value);
  whatwg::parse_result again = whatwg::parse(href);
  if (!again.ok()) fail("href does not parse", input, href, again.error);
  const std::string href2 = whatwg::href(*again.value);
  if (href2 != href) fail("href does not read back as itself", input, href, href2);
  return 0;
}
