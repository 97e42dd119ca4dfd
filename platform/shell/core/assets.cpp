// The embedded assets, served plain: Brotli-stored ones are decompressed per request (the
// one page is small, so no cache is kept).
#include <brotli/decode.h>

#include "platform/shell/core/state.h"

namespace webshell {

namespace {

// Streams the whole input through one decoder, 16 KiB of output at a time. It gives nullopt when
// no decoder can be made or the input is not one complete, valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decode(const std::vector<std::uint8_t>& in) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = in.data();
  std::size_t avail_in = in.size();
  std::uint8_t buf[16384];
  BrotliDecoderResult r;
  // The loop repeats only while output is still pending. Truncated input stops it with
  // NEEDS_MORE_INPUT, which then fails the success test.
  do {
    std::uint8_t* next_out = buf;
    std::size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buf, next_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

std::optional<served_asset> resolve_asset(const context& ctx, const std::string& path) {
  // "app.js" and "/app.js" name the same asset, and an empty path becomes "/".
  std::string key = path.empty() || path[0] != '/' ? "/" + path : path;
  auto it = ctx.assets.find(key);
  if (it == ctx.assets.end()) return std::nullopt;
  served_asset a;
  a.mime = it->second.mime.empty() ? "application/octet-stream" : it->second.mime;
  if (!it->second.brotli) {
    a.body = it->second.bytes;
    return a;
  }
  auto plain = brotli_decode(it->second.bytes);
  // An asset that fails to decode is reported as absent, the same as an unknown path.
  if (!plain) return std::nullopt;
  a.body = std::move(*plain);
  return a;
}

}  // namespace webshell
