#!/usr/bin/env bash
# Sets everything up, builds the client and starts it (under Xvfb when there is no display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRELK_BUILD_TESTS=OFF \
  -DDRELK_BUILD_BENCH=OFF
cmake --build "$root/build" -j"$(nproc)" --target drelk
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the client under Xvfb (a virtual display)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/drelk"
fi
exec "$root/build/drelk"
