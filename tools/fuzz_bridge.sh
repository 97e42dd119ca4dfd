#!/usr/bin/env bash
# Fuzzes what pages send for a bounded time: tools/fuzz_bridge.sh [seconds per target] (default
# 30). Builds platform/shell/fuzz on its own with clang (libFuzzer, ASan, UBSan) in
# build-fuzz-bridge/ and runs its two targets, the command decoders with the tray reader and
# the envelope shortcut against the full reader; exits non-zero on a crash, a sanitizer
# report or a disagreement.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/tools/lib/fuzz.sh"
seconds="$(fuzz_seconds 30 "${1:-}")"
build="${DRELK_FUZZ_BRIDGE_BUILD:-$root/build-fuzz-bridge}"

fuzz_build "$root/platform/shell/fuzz" "$build" command_args_fuzzer bridge_envelope_fuzzer

# Seeds: the shapes pages send.
seeds="$build/seeds"
mkdir -p "$seeds/args" "$seeds/envelope"
i=0
for payload in '{}' '{"url":"https://example.com/a b"}' '{"token":null}' '{"hover":true}' \
  '{"count":4294967295}' '{"count":-0}' '{"count":100000000000000000000}' '{"count":1e2}' \
  '{"entries":[{"teammateId":"t","name":"n","unread":true},["t","n",false]]}' '[[[[]]]]'; do
  printf '%s' "$payload" >"$seeds/args/$i"
  printf '{"key":"00ff","cmd":"c","payload":%s}' "$payload" >"$seeds/envelope/$i"
  i=$((i + 1))
done
printf '{"key":"k","cmd":"c","bytes":"AAEC/v8="}' >"$seeds/envelope/bytes"
printf '{"key":"k","cmd":"c"}' >"$seeds/envelope/bare"

status=0
for target in command_args_fuzzer bridge_envelope_fuzzer; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  case "$target" in command_args_fuzzer) seed="$seeds/args" ;; *) seed="$seeds/envelope" ;; esac
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" "$seed" || status=1
done
[ $status -eq 0 ] && echo "fuzz_bridge: no crash in ${seconds}s per target"
exit $status
