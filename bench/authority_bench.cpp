// The command authority's access test on the product's full table, against one hash lookup
// of the same key in the same run.
//
// Three calls: an allowed remote key (a hosted page's "session_token_read", which walks the
// local entries and then matches the page URL, parsed once per test, against the production
// pattern), a refused key (a stage page: every entry is tried and fails), and a local key
// (the offline page's "offline_retry"). The baseline looks the key up in an unordered_set of
// the table's keys. Each figure is the median of rounds of many tests; only ratios to the
// baseline of this run mean anything.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "src/context.h"
#include "src/shell/variant.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int rounds = 21;
constexpr int per_round = 20000;

volatile bool sink;

double median_ns(const std::function<bool()>& test) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    auto start = clock_type::now();
    for (int i = 0; i < per_round; ++i) sink = test();
    std::chrono::duration<double, std::nano> took = clock_type::now() - start;
    samples.push_back(took.count() / per_round);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  auto ctx = drelk::inner();
  if (!ctx) {
    std::fprintf(stderr, "context: %s\n", ctx.error().c_str());
    return 1;
  }
  const auto& a = ctx.value().authority;
  std::unordered_set<std::string> keys;
  for (const auto& [k, e] : a.allowed) keys.insert(k);

  const webshell::page_origin hosted{false, drelk::web_origin_for("prod") + "/threads/42?tab=all#m-7"};
  const webshell::page_origin stage{false, drelk::web_origin_for("stage") + "/threads/42"};
  const webshell::page_origin offline{true, "app://localhost/offline.html?unreachable=1"};
  std::string remote_key = "session_token_read", refused_key = "bootstrap_config",
              local_key = "offline_retry";

  double base = median_ns([&] { return keys.count(remote_key) > 0; });
  struct row {
    const char* name;
    double ns;
  } rows[] = {
      {"allowed remote key (hosted page)",
       median_ns([&] { return webshell::authority_allows(a, remote_key, "main", "main", hosted); })},
      {"refused key (stage page)",
       median_ns([&] { return webshell::authority_allows(a, refused_key, "main", "main", stage); })},
      {"local key (offline page)",
       median_ns([&] { return webshell::authority_allows(a, local_key, "main", "main", offline); })},
  };
  std::printf("baseline: one hash lookup of the key  %8.1f ns\n", base);
  for (const auto& r : rows)
    std::printf("%-38s %8.1f ns  %6.1fx baseline\n", r.name, r.ns, r.ns / base);
  return 0;
}
