// URL parser speed against libcurl's URL API, both in this process on the same list.
//
// The list is the expected href of every successful case of the public URL suite that curl
// also accepts, so both parsers see identical absolute URLs. Curl gets its fastest use (one
// handle, re-set for each URL); our parser builds a fresh record each time, as callers do.
// A second figure parses each suite input against its base, which curl cannot do.
//
//   url_bench [path/to/urltestdata.json]
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/url.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int rounds = 15;
constexpr int repeats_per_round = 100;

struct suite_case {
  std::string input;
  std::optional<whatwg::url_record> base;
};

double ns_per_url(std::size_t urls, const std::function<void()>& body) {
  auto start = clock_type::now();
  for (int i = 0; i < repeats_per_round; ++i) body();
  std::chrono::duration<double, std::nano> took = clock_type::now() - start;
  return took.count() / (static_cast<double>(urls) * repeats_per_round);
}

// Runs both sides in alternation, round after round, and keeps each side's best: load from
// elsewhere on the machine then hits both alike.
std::pair<double, double> best_pair(std::size_t urls, const std::function<void()>& ours,
                                    const std::function<void()>& theirs) {
  double best_ours = 1e300, best_theirs = 1e300;
  for (int r = 0; r < rounds; ++r) {
    best_ours = std::min(best_ours, ns_per_url(urls, ours));
    best_theirs = std::min(best_theirs, ns_per_url(urls, theirs));
  }
  return {best_ours, best_theirs};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : URL_BENCH_DATA;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json data = nlohmann::json::parse(text.str(), nullptr, false);
  if (data.is_discarded()) {
    std::fprintf(stderr, "%s is not JSON\n", path.c_str());
    return 1;
  }

  CURLU* handle = curl_url();
  std::vector<std::string> hrefs;
  std::vector<suite_case> cases;
  for (const auto& c : data) {
    if (!c.is_object() || c.value("failure", false) || !c.contains("href")) continue;
    suite_case sc{c["input"].get<std::string>(), std::nullopt};
    if (c["base"].is_string()) {
      whatwg::parse_result b = whatwg::parse(c["base"].get<std::string>());
      if (!b.ok()) continue;
      sc.base = std::move(b.value);
    }
    cases.push_back(std::move(sc));
    std::string href = c["href"];
    if (curl_url_set(handle, CURLUPART_URL, href.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
      hrefs.push_back(std::move(href));
  }
  if (hrefs.empty()) {
    std::fprintf(stderr, "no URL in %s\n", path.c_str());
    return 1;
  }

  std::size_t sink = 0;
  const auto [ours, curl] = best_pair(
      hrefs.size(),
      [&] {
        for (const auto& h : hrefs) sink += whatwg::parse(h).value->path.size();
      },
      [&] {
        for (const auto& h : hrefs)
          sink += curl_url_set(handle, CURLUPART_URL, h.c_str(), CURLU_NON_SUPPORT_SCHEME);
      });
  const auto [ours_href, curl_href] = best_pair(
      hrefs.size(),
      [&] {
        for (const auto& h : hrefs) sink += whatwg::href(*whatwg::parse(h).value).size();
      },
      [&] {
        for (const auto& h : hrefs) {
          curl_url_set(handle, CURLUPART_URL, h.c_str(), CURLU_NON_SUPPORT_SCHEME);
          char* out = nullptr;
          if (curl_url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK) {
            sink += std::char_traits<char>::length(out);
            curl_free(out);
          }
        }
      });
  double with_base = 1e300;
  for (int r = 0; r < rounds; ++r)
    with_base = std::min(with_base, ns_per_url(cases.size(), [&] {
                           for (const auto& c : cases) {
                             whatwg::parse_result r =
                                 whatwg::parse(c.input, c.base ? &*c.base : nullptr);
                             sink += r.ok() ? r.value->path.size() : 1;
                           }
                         }));
  curl_url_cleanup(handle);

  std::printf("url_bench: %zu absolute URLs (suite hrefs that curl accepts), best of %d x %d\n",
              hrefs.size(), rounds, repeats_per_round);
  std::printf("  parse:            ours %8.1f ns/URL   curl %8.1f ns/URL   ratio %.2f\n", ours,
              curl, ours / curl);
  std::printf("  parse + href:     ours %8.1f ns/URL   curl %8.1f ns/URL   ratio %.2f\n", ours_href,
              curl_href, ours_href / curl_href);
  std::printf("  suite inputs with their base (%zu): ours %.1f ns/URL\n", cases.size(), with_base);
  std::printf("  (checksum %zu)\n", sink);
  return 0;
}
