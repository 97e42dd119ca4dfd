#!/usr/bin/env bash
# Fuzzes the URL parser for a bounded time: tools/fuzz_url.sh [seconds] (default 60).
# Builds platform/url/fuzz on its own with clang (libFuzzer, ASan, UBSan) in build-fuzz-url/,
# seeds it with the inputs and hrefs of the public URL suite, and exits non-zero when the
# fuzzer finds a crash, a sanitizer report or an href that does not read back as itself.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [seconds > 0]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRELK_FUZZ_URL_BUILD:-$root/build-fuzz-url}"
suite="$root/tests/data/wpt-url/urltestdata.json"

mkdir -p "$build"
cmake -S "$root/platform/url/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
cmake --build "$build" -j"$(nproc)" --target url_fuzzer url_fuzz_seeds

corpus="$build/corpus"
seeds="$build/seeds"
mkdir -p "$corpus" "$seeds"
"$build/url_fuzz_seeds" "$suite" "$seeds"

# New inputs go to corpus/; the seeds stay read-only input.
"$build/url_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"
echo "fuzz_url: no crash in ${seconds}s"
