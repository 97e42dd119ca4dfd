/*
 * Reads one named argument of a page command. Four of the decoders delegate directly to the
 * bridge's own decoders. Tray entries use this program's reader, and its error is wrapped in the
 * bridge's refusal text.
 */
#include "src/args.h"

#include "platform/shell/arguments.h"

namespace drelk {

// The bridge decodes the four plain kinds; the tray rows are this program's own reader.

result<std::string> decode_text(const webshell::invoke_call& c, const char* key) {
  return webshell::arg_text(c, key);
}

result<std::optional<std::string>> decode_optional_text(const webshell::invoke_call& c, const char* key) {
  return webshell::arg_optional_text(c, key);
}

result<bool> decode_bool(const webshell::invoke_call& c, const char* key) {
  return webshell::arg_bool(c, key);
}

result<std::uint32_t> decode_u32(const webshell::invoke_call& c, const char* key) {
  return webshell::arg_u32(c, key);
}

result<std::vector<TrayEntry>> decode_tray_entries(const webshell::invoke_call& c, const char* key) {
  auto m = webshell::arg_member(c, key);
  if (!m) return m.take_error();
  auto rows = read_tray_entries(*m.value());
  // The reader's reason becomes the reason in the refusal, so the message names the key and the
  // command in the same way as the other decoders.
  if (!rows) return webshell::failure(webshell::refuse_arg(c, key, rows.error()));
  return result<std::vector<TrayEntry>>(std::move(rows.value()));
}

}  // namespace drelk
