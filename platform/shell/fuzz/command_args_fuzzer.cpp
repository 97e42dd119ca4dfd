// A page's payload in, an answer or a refusal out: every named-argument decoder and the tray
// reader either give a value or the bridge's refusal text, and never crash, whatever the
// JSON. The input is the payload's text, read as the bridge reads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell/json_reader.h"
#include "src/args.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, const std::string& text) {
  std::fprintf(stderr, "%s\n  input: %.*s\n  text:  %s\n", what, static_cast<int>(input.size()),
               input.data(), text.c_str());
  std::abort();
}

template <class R>
void check(const R& r, const char* key, std::string_view input) {
  if (r) return;
  const std::string expected = std::string("invalid args `") + key + "` for command `cmd`: ";
  if (r.error().rfind(expected, 0) != 0) fail("a refusal without the bridge's wording", input, r.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto read = webshell::read_json(input);
  if (!read) return 0;
  webshell::invoke_call call;
  call.command = "cmd";
  call.payload = read.value().value;
  call.wide_integers = read.value().wide_integers;
  for (const char* key : {"url", "token", "hover", "count", "entries", ""}) {
    check(drelk::decode_text(call, key), key, input);
    check(drelk::decode_optional_text(call, key), key, input);
    check(drelk::decode_bool(call, key), key, input);
    auto n = drelk::decode_u32(call, key);
    check(n, key, input);
    check(drelk::decode_tray_entries(call, key), key, input);
  }
  // A row on its own, as the tray reader sees each element.
  auto row = drelk::read_tray_entry(read.value().value);
  if (!row && row.error().empty()) fail("a tray refusal without a text", input, "");
  return 0;
}
