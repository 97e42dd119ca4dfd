#!/usr/bin/env bash
# Fuzzes the URL parser for a bounded time: tools/fuzz_url.sh [seconds] (default 60).
# Builds platform/url/fuzz on its own with clang (libFuzzer, ASan, UBSan) in build-fuzz-url/,
# seeds it with the inputs and hrefs of the public URL suite, and exits non-zero when the
# fuzzer finds a crash, a sanitizer report or an href that does not read back as itself.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/lib/fuzz.sh"
seconds="$(fuzz_seconds 60 "${1:-}")"
build="${DRELK_FUZZ_URL_BUILD:-$root/build-fuzz-url}"
suite="$root/tests/data/wpt-url/urltestdata.json"

fuzz_build "$root/platform/url/fuzz" "$build" url_fuzzer url_fuzz_seeds

corpus="$build/corpus"
seeds="$build/seeds"
mkdir -p "$corpus" "$seeds"
"$build/url_fuzz_seeds" "$suite" "$seeds"

# New inputs go to corpus/; the seeds stay read-only input.
"$build/url_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"
echo "fuzz_url: no crash in ${seconds}s"
