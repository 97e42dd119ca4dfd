#!/usr/bin/env bash
# Sets everything up, builds the test build and runs every test. The test build points the
# web origins at loopback hosts whose ports each test chooses, and trusts a test root
# certificate generated at configure time. Then the system, shell, URL and HTTP tests run
# once more under ThreadSanitizer and once under AddressSanitizer with
# UndefinedBehaviorSanitizer, and every fuzzer in tools/ runs for a bounded time.
#   DRELK_FUZZ_SECONDS    seconds per fuzzer (default 30)
#   DRELK_SANITIZER_RUNS  0: no sanitizer builds and runs (default 1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
origins=(-DDRELK_TEST_BUILD=ON
  -DDRELK_PROD_ORIGIN=https://127.0.0.1:47443
  -DDRELK_STAGE_ORIGIN=https://127.0.0.1:47444
  -DDRELK_DEV_ORIGIN=https://localhost:47445)
"$root/scripts/setup.sh"

status=0
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${origins[@]}"
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=1

# GTK and WebKit are not instrumented, so the tests that run them (the e2e label and the
# backend test under Xvfb) stay in the plain build.
sanitized_targets=(system_tests shell_status_tests gtk_bridge_message_test url_tests
  url_pattern_tests drelk_http_tests)
sanitizers=(thread address)
[ "${DRELK_SANITIZER_RUNS:-1}" = 0 ] && sanitizers=()
for sanitizer in "${sanitizers[@]}"; do
  sbuild="$root/build-$sanitizer"
  # -O1 and line tables only: the sanitizers' reports keep their file and line, and the two
  # builds cost about half of what full optimisation and debug information would.
  cmake -S "$root" -B "$sbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${origins[@]}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DDRELK_SANITIZE="$sanitizer" -DDRELK_BUILD_BENCH=OFF
  cmake --build "$sbuild" -j"$jobs" --target "${sanitized_targets[@]}"
  (cd "$sbuild" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ASAN_OPTIONS="detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1" \
    UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
    ctest --output-on-failure -j"$jobs" -L 'system|shell|url|http') || status=1
done

seconds="${DRELK_FUZZ_SECONDS:-30}"
for fuzz in "$root"/tools/fuzz_*.sh; do
  [ -x "$fuzz" ] || continue
  "$fuzz" "$seconds" || status=1
done
exit $status
