#!/usr/bin/env bash
# Sets everything up, builds the test build and runs every test. The test build points the
# web origins at loopback ports that the tests serve themselves, and trusts a test root
# certificate generated at configure time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-test"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRELK_TEST_BUILD=ON \
  -DDRELK_PROD_ORIGIN=https://127.0.0.1:47443 \
  -DDRELK_STAGE_ORIGIN=https://127.0.0.1:47444 \
  -DDRELK_DEV_ORIGIN=https://localhost:47445
cmake --build "$build" -j"$(nproc)"
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=1
if [ -x "$root/tools/fuzz_url.sh" ]; then
  "$root/tools/fuzz_url.sh" 60 || status=1
fi
if [ -x "$root/tools/fuzz_bridge.sh" ]; then
  "$root/tools/fuzz_bridge.sh" 30 || status=1
fi
exit $status
