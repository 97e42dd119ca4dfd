// URL parser speed against libcurl's URL API, both in this process on the same list.
//
// The list is the expected href of every successful case of the public URL suite that curl
// also accepts, so both parsers see identical absolute URLs. Curl gets its fastest use (one
// handle, re-set for each URL); our parser builds a fresh record each time, as callers do.
// A second figure parses each suite input against its base, which curl cannot do.
// A third compares hosts that are not ASCII (words in many scripts, some upper-case, some
// decomposed, so mapping and normalisation have work) with ASCII hosts of the same number
// of code points in the same URLs: the cost of domain to ASCII over the plain path. A fourth
// line compares them, in the same interleaved rounds, with ASCII hosts of the same length in
// bytes (each label as long as the UTF-8 of its word), so that both lists hand the parser
// URLs of equal size and only the domain's processing differs.
//
//   url_bench [path/to/urltestdata.json]
//   url_bench --host-lists   prints the three host lists ("wide", "narrow", "narrow_bytes",
//                            a tab, the URL), for other parsers to run on the same URLs
//                            (bench/url_hosts_node.js)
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

// Many short rounds rather than a few long ones: on a loaded machine a round longer than a
// scheduler slice is nearly always cut into, so the slower list (whose rounds last longer)
// would lose more to preemption than the faster one and the ratio would grow with the load.
constexpr int rounds = 300;
constexpr int repeats_per_round = 5;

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

// The same for any number of sides, each over `urls` URLs.
std::vector<double> best_of(std::size_t urls, const std::vector<std::function<void()>>& sides) {
  std::vector<double> best(sides.size(), 1e300);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < sides.size(); ++i)
      best[i] = std::min(best[i], ns_per_url(urls, sides[i]));
  return best;
}

// Domain labels in many scripts, as UTF-8; each is also used upper-cased where it has case,
// decomposed where it composes, and with a digit.
const char* const script_words[] = {
    "m\xC3\xBCnchen", "b\xC3\xBC" "cher", "stra\xC3\x9F" "e", "caf\xC3\xA9", "K\xC3\xB6ln",
    "Z\xC3\x9CRICH", "cafe\xCC\x81", "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
    "\xD1\x80\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80",
    "\xD1\x83\xD0\xBA\xD1\x80\xD0\xB0\xD1\x97\xD0\xBD\xD0\xB0",
    "\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84", "\xD8\xA5\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1",
    "\xD9\xBE\xD8\xA7\xDA\xA9\xD8\xB3\xD8\xAA\xD8\xA7\xD9\x86",
    "\xD7\x93\xD7\x95\xD7\x92\xD7\x9E\xD7\x94", "\xD7\x99\xD7\xA9\xD7\xA8\xD7\x90\xD7\x9C",
    "\xE0\xA4\x89\xE0\xA4\xA6\xE0\xA4\xBE\xE0\xA4\xB9\xE0\xA4\xB0\xE0\xA4\xA3",
    "\xE0\xB8\x95\xE0\xB8\xB1\xE0\xB8\xA7\xE0\xB8\xAD\xE0\xB8\xA2\xE0\xB9\x88\xE0\xB8\xB2\xE0\xB8\x87",
    "\xE4\xBE\x8B\xE5\xAD\x90", "\xE4\xB8\xAD\xE5\x9B\xBD\xE9\x93\xB6\xE8\xA1\x8C",
    "\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
    "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA",
    "\xE1\x83\xA5\xE1\x83\x90\xE1\x83\xA0\xE1\x83\x97\xE1\x83\xA3\xE1\x83\x9A\xE1\x83\x98",
    "\xD5\xB0\xD5\xA1\xD5\xB5\xD5\xA5\xD6\x80\xD5\xA5\xD5\xB6",
    "\xE1\x8A\xA2\xE1\x89\xB5\xE1\x8B\xAE\xE1\x8C\xB5\xE1\x8B\xAB",
    "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D",
    "\xE0\xA6\xAC\xE0\xA6\xBE\xE0\xA6\x82\xE0\xA6\xB2\xE0\xA6\xBE",
    "\xE0\xB2\x95\xE0\xB2\xA8\xE0\xB3\x8D\xE0\xB2\xA8\xE0\xB2\xA1",
    "ni\xE1\xBB\x87m", "\xC5\xBC\xC3\xB3\xC5\x82w", "\xC4\x8D" "esk\xC3\xA1",
};

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct host_list_set {
  std::vector<std::string> wide;         // hosts from the words
  std::vector<std::string> narrow;       // ASCII, label by label as many code points
  std::vector<std::string> narrow_bytes;  // ASCII, label by label as many bytes
};

std::string ascii_of_length(std::size_t n) {
  std::string a;
  for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('a' + i % 26));
  return a;
}

// Triples of URLs: a host from the words, and ASCII hosts like it.
host_list_set host_lists() {
  host_list_set lists;
  auto& [wide, narrow, narrow_bytes] = lists;
  auto ascii_like = [](std::string_view label) { return ascii_of_length(code_points(label)); };
  auto ascii_as_long = [](std::string_view label) { return ascii_of_length(label.size()); };
  const std::size_t n = std::size(script_words);
  for (std::size_t i = 0; i < n; ++i) {
    for (int variant = 0; variant < 3; ++variant) {
      std::string a = script_words[i], b = script_words[(i + 7) % n];
      std::string host = variant == 0   ? a + ".example"
                         : variant == 1 ? "www." + a + "." + b
                                        : a + "2." + b + ".com";
      whatwg::parse_result r = whatwg::parse("https://" + host + "/path?q=1");
      if (!r.ok()) {
        // A word alone must pass, or the list would silently lose it (as a mistyped escape
        // once did); a mix of scripts a domain may not hold is only left out.
        if (variant == 0) std::fprintf(stderr, "url_bench: %s is refused\n", host.c_str());
        continue;
      }
      std::string plain = variant == 0   ? ascii_like(a) + ".example"
                          : variant == 1 ? "www." + ascii_like(a) + "." + ascii_like(b)
                                         : ascii_like(a) + "2." + ascii_like(b) + ".com";
      std::string long_plain = variant == 0 ? ascii_as_long(a) + ".example"
                               : variant == 1
                                   ? "www." + ascii_as_long(a) + "." + ascii_as_long(b)
                                   : ascii_as_long(a) + "2." + ascii_as_long(b) + ".com";
      wide.push_back("https://" + host + "/path?q=1");
      narrow.push_back("https://" + plain + "/path?q=1");
      narrow_bytes.push_back("https://" + long_plain + "/path?q=1");
    }
  }
  return lists;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--host-lists") {
    const auto [wide, narrow, narrow_bytes] = host_lists();
    for (const auto& [name, list] : {std::pair{"wide", &wide}, std::pair{"narrow", &narrow},
                                     std::pair{"narrow_bytes", &narrow_bytes}})
      for (const auto& u : *list) std::printf("%s\t%s\n", name, u.c_str());
    return 0;
  }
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

  const auto [wide, narrow, narrow_bytes] = host_lists();
  auto parse_all = [&](const std::vector<std::string>& list) {
    return [&] {
      for (const auto& u : list) sink += whatwg::parse(u).value->host.size();
    };
  };
  const std::vector<double> host_ns =
      best_of(wide.size(), {parse_all(wide), parse_all(narrow), parse_all(narrow_bytes)});
  const double wide_ns = host_ns[0], narrow_ns = host_ns[1], narrow_bytes_ns = host_ns[2];

  std::printf("url_bench: %zu absolute URLs (suite hrefs that curl accepts), best of %d x %d\n",
              hrefs.size(), rounds, repeats_per_round);
  std::printf("  parse:            ours %8.1f ns/URL   curl %8.1f ns/URL   ratio %.2f\n", ours,
              curl, ours / curl);
  std::printf("  parse + href:     ours %8.1f ns/URL   curl %8.1f ns/URL   ratio %.2f\n", ours_href,
              curl_href, ours_href / curl_href);
  std::printf("  suite inputs with their base (%zu): ours %.1f ns/URL\n", cases.size(), with_base);
  std::printf("  hosts not ASCII (%zu URLs): %.1f ns/URL   ASCII hosts of as many code points: "
              "%.1f ns/URL   ratio %.2f\n",
              wide.size(), wide_ns, narrow_ns, wide_ns / narrow_ns);
  std::printf("  hosts not ASCII (same rounds):   %.1f ns/URL   ASCII hosts of as many bytes: "
              "%.1f ns/URL   ratio %.2f\n",
              wide_ns, narrow_bytes_ns, wide_ns / narrow_bytes_ns);
  std::printf("  (checksum %zu)\n", sink);
  return 0;
}
