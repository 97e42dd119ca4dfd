// drelk_test_https_server: a loopback HTTPS server for end-to-end tests, run as its
// own process until killed.
//   drelk_test_https_server --port N --cert FILE --key FILE [--root-dir DIR] [--log]
// Serves files under DIR ("/" is index.html) and 200 "ok" at /api/health.
// Prints "listening" on stdout once the port is bound; with --log, then every request's
// target as received, one line each (a page can report to a script this way).
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/tls_server.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "drelk_test_https_server: %s\n"
               "usage: drelk_test_https_server --port N --cert FILE --key FILE [--root-dir DIR]"
               " [--log]\n",
               why);
  return 2;
}

std::string content_type_for(const std::string& path) {
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  return "application/octet-stream";
}

// Percent-decodes a path; false on a malformed escape or a NUL.
bool decode_path(const std::string& in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= in.size()) return false;
    const auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, value, 16);
    if (ec != std::errc() || end != in.data() + i + 3 || value == 0) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

test_support::scripted_response serve_file(const std::string& root, const std::string& path) {
  std::string decoded;
  if (!decode_path(path, decoded) || decoded.empty() || decoded[0] != '/' ||
      decoded.find("..") != std::string::npos) {
    return test_support::reply(404, "not found");
  }
  if (decoded.back() == '/') decoded += "index.html";
  std::ifstream file(root + decoded, std::ios::binary);
  if (!file) return test_support::reply(404, "not found");
  std::ostringstream content;
  content << file.rdbuf();
  auto r = test_support::reply(200, content.str());
  r.content_type = content_type_for(decoded);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cert, key, root;
  int port = -1;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--log") {
      log = true;
      continue;
    }
    if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--port") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return usage("--port needs a number from 0 to 65535");
      }
    } else if (arg == "--cert") {
      cert = value;
    } else if (arg == "--key") {
      key = value;
    } else if (arg == "--root-dir") {
      root = value;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (port < 0 || cert.empty() || key.empty()) return usage("--port, --cert and --key are required");

  test_support::tls_server server(cert, key, static_cast<std::uint16_t>(port));
  if (!server.error().empty()) {
    std::fprintf(stderr, "drelk_test_https_server: %s\n", server.error().c_str());
    return 1;
  }
  server.script("/api/health", test_support::reply(200, "ok"));
  if (!root.empty()) {
    server.set_fallback([root](const std::string& path) { return serve_file(root, path); });
  }
  if (port == 0) std::fprintf(stderr, "port %u\n", static_cast<unsigned>(server.port()));
  std::printf("listening\n");
  std::fflush(stdout);
  if (!log) {
    for (;;) pause();
  }
  // The server keeps every target; print the new ones as they come.
  for (std::size_t printed = 0;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (static_cast<std::size_t>(server.requests_served()) == printed) continue;
    const auto targets = server.targets();
    for (; printed < targets.size(); ++printed) std::printf("%s\n", targets[printed].c_str());
    std::fflush(stdout);
  }
}
