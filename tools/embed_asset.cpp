// Build-time generator: stores a file Brotli-compressed in a C++ source file.
//   embed_asset [--raw] <input> <output.cpp> <symbol>
// defines `extern const unsigned char <symbol>[]` and `extern const std::size_t <symbol>_size`.
// --raw stores the bytes as they are (for files that are compressed already, such as PNGs).
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  bool raw = argc == 5 && std::string(argv[1]) == "--raw";
  if (raw) {
    ++argv;
    --argc;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_asset [--raw] <input> <output.cpp> <symbol>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_asset: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> plain((std::istreambuf_iterator<char>(in)), {});
  std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t packed_size = packed.size();
  if (raw) {
    packed = plain;
    packed_size = plain.size();
  } else if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             plain.size(), plain.data(), &packed_size, packed.data())) {
    std::fprintf(stderr, "embed_asset: compression failed\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Generated from " << argv[1] << " by embed_asset; do not edit.\n"
      << "#include <cstddef>\n"
      << "extern const unsigned char " << argv[3] << "[];\n"
      << "extern const std::size_t " << argv[3] << "_size;\n"
      << "const unsigned char " << argv[3] << "[] = {";
  for (std::size_t i = 0; i < packed_size; ++i) {
    if (i % 16 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(packed[i]) << ',';
  }
  out << "\n};\nconst std::size_t " << argv[3] << "_size = " << packed_size << ";\n";
  return out ? 0 : 1;
}
