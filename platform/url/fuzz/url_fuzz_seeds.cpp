// Writes one seed file per input and per expected href of the URL suite:
//   url_fuzz_seeds urltestdata.json out_dir
// Each seed starts with a base selector byte (see url_fuzzer.cpp): 0 for cases with a base,
// 7 (none) for the others.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s urltestdata.json out_dir\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json data = nlohmann::json::parse(text.str(), nullptr, false);
  if (!file || data.is_discarded() || !data.is_array()) {
    std::fprintf(stderr, "cannot read %s as JSON\n", argv[1]);
    return 1;
  }
  int written = 0;
  auto write = [&](char selector, const std::string& s) {
    std::ofstream out(std::string(argv[2]) + "/seed-" + std::to_string(written++),
                      std::ios::binary);
    out.put(selector);
    out << s;
  };
  for (const auto& c : data) {
    if (!c.is_object() || !c.contains("input") || !c["input"].is_string()) continue;
    write(c["base"].is_string() ? '\0' : '\7', c["input"].get<std::string>());
    if (c.contains("href") && c["href"].is_string()) write('\7', c["href"].get<std::string>());
  }
  std::printf("%d seeds in %s\n", written, argv[2]);
  return written > 0 ? 0 : 1;
}
