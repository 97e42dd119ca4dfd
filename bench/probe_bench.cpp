// Cost of one health probe against a bare libcurl GET of the same loopback HTTPS URL
// (default easy handle, CAINFO = the test root only), alternating, in one run.
// Prints ms per call for each and the ratio probe / bare (goal: at most 1.1).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/shell/health_probe.h"
#include "tests/support/test_certs.h"
#include "tests/support/tls_server.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Write callback that drops the response body; returning size * n tells libcurl every byte was
// taken, since any other count makes the transfer fail.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// The baseline makes a fresh easy handle on each call, so no connection from an earlier call can
// be reused and each GET pays its own TCP and TLS setup.
bool bare_get(const std::string& url, const std::string& ca_file) {
  CURL* h = curl_easy_init();
  if (h == nullptr) return false;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only the test root is trusted, so the loopback server's certificate passes libcurl's default
  // peer and host checks.
  curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  // Only transfer success is counted; without CURLOPT_FAILONERROR an HTTP error status still
  // returns CURLE_OK.
  const bool ok = curl_easy_perform(h) == CURLE_OK;
  curl_easy_cleanup(h);
  return ok;
}

// For an even count this takes the upper middle value, e.g. index 2 of 4 sorted samples; an empty
// list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  // Proxy variables are cleared so libcurl sends the loopback request straight to the test server
  // instead of through a proxy that would add a hop to the timings.
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                           "http_proxy", "NO_PROXY", "no_proxy"}) {
    unsetenv(name);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);

  test_support::tls_server server(test_support::test_cert("server.pem"),
                                  test_support::test_cert("server.key"));
  // A non-empty error means the server did not start, and no timing would mean anything.
  if (!server.error().empty()) {
    std::fprintf(stderr, "server: %s\n", server.error().c_str());
    return 1;
  }
  server.script("/api/health", test_support::reply(200, "ok"));
  const std::string base = server.base_url();
  const std::string url = base + "/api/health";
  const std::string root = test_support::test_cert("root.pem");

  // Warm-up: first-call costs (library init, page faults) belong to neither side.
  for (int i = 0; i < 5; ++i) {
    // The probe gets the base URL and the bare GET the full health path, the only route the server
    // is scripted to answer.
    if (!drelk::shell_reachable(base) || !bare_get(url, root)) {
      std::fprintf(stderr, "warm-up failed\n");
      return 1;
    }
  }

  std::vector<double> probe_ms, bare_ms;
  // Each round times the probe and then the bare GET back to back, so drift in machine load hits
  // both alike; any failure stops the run instead of timing an error path.
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = clock_type::now();
    const bool a = drelk::shell_reachable(base);
    const auto t1 = clock_type::now();
    const bool b = bare_get(url, root);
    const auto t2 = clock_type::now();
    if (!a || !b) {
      std::fprintf(stderr, "round %d failed (probe %d, bare %d)\n", i, a, b);
      return 1;
    }
    probe_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    bare_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }

  std::printf("rounds %d\n", rounds);
  std::printf("probe   mean %.3f ms  median %.3f ms\n", mean(probe_ms), median(probe_ms));
  std::printf("bare    mean %.3f ms  median %.3f ms\n", mean(bare_ms), median(bare_ms));
  // The ratio of means and the ratio of medians are computed separately, so one slow outlier round
  // shows up in the first but not in the second.
  std::printf("ratio   mean %.3f  median %.3f  (goal <= 1.1)\n", mean(probe_ms) / mean(bare_ms),
              median(probe_ms) / median(bare_ms));
  return 0;
}
