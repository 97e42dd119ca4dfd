// The bridge's shortcut reader against the full JSON reader: whatever the shortcut accepts,
// the full reader reads alike (same key, command, payload and noted numbers), and neither
// crashes on any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell/gtk/bridge_message.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s\n  input: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace webshell::gtk;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto full = parse_bridge_request_full(input);
  auto whole = parse_bridge_request(input);
  auto fast = parse_bridge_request_fast(input);
  if (!fast) {
    if (whole.ok() != full.ok()) fail("the reader disagrees with the full reader", input);
    return 0;
  }
  if (!full) fail("the shortcut accepted what the full reader refuses", input);
  if (fast->key != full->key) fail("different keys", input);
  if (fast->command != full->command) fail("different commands", input);
  if (fast->payload != full->payload) fail("different payloads", input);
  if (fast->wide_integers != full->wide_integers) fail("different noted numbers", input);
  return 0;
}
