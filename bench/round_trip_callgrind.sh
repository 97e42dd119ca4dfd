#!/bin/bash
# Instructions per bridge round trip, counted by callgrind, of drelk and of the bare window:
#   bench/round_trip_callgrind.sh [--build DIR] [--calls N]
# DIR is a test build (as for gtk_startup_bench.sh --drelk). Each program shows a page of the
# test server that makes N (default 1000) and, in a second run, 3N round trips after its
# warm-up; callgrind counts every process of the run (--trace-children) between the page's
# two marks. The difference of the two runs over 2N is the cost of one call without the
# page load, the warm-up and the pause. Prints per process and in all (the network process
# left out), and drelk's total over the bare window's. The four runs go in parallel, each on
# an Xvfb display of its own; each takes a few minutes under valgrind.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-gtk"
calls=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "round_trip_callgrind.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "round_trip_callgrind.sh: $*" >&2; exit 2; }
case "$calls" in '' | *[!0-9]* | 0) fail "--calls needs a positive number" ;; esac
build=$(cd "$build" 2>/dev/null && pwd) || fail "no build directory $build"
command -v valgrind >/dev/null && command -v callgrind_control >/dev/null ||
  fail "valgrind (with callgrind_control) is not installed"
server=$build/tests/support/drelk_test_https_server
certs=$build/test-certs
for f in "$build/drelk" "$build/bench/bare_webkit" "$server"; do
  [ -x "$f" ] || fail "$f is missing"
done
[ -f "$certs/server.pem" ] || fail "$build is not a test build (no test-certs/server.pem)"

# One run, on an X display: one PROGRAM N OUT; leaves OUT/cg.<pid>.2, the counts between
# the page's marks.
one() {
  local which=$1 n=$2 out=$3 spid pid port p
  mkdir -p "$out/site" "$out/home"
  sed "s/CALLS/$n/" "$here/round_trip_callgrind.js" >"$out/site/bench.js"
  printf '%s\n' '<!doctype html><html><head><meta charset="utf-8">' \
    '<style>html, body { margin: 0; background: #1d6fa5; }</style></head>' \
    '<body><script src="/bench.js"></script></body></html>' >"$out/site/index.html"
  "$server" --port 0 --cert "$certs/server.pem" --key "$certs/server.key" \
    --root-dir "$out/site" --log >"$out/server.log" 2>"$out/server.err" &
  spid=$!
  until grep -q '^listening$' "$out/server.log" || ! kill -0 $spid 2>/dev/null; do sleep 0.05; done
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$out/server.err")
  local cmd=("$build/drelk")
  [ "$which" = bare ] && cmd=("$build/bench/bare_webkit" "$root/offline-dist/offline.html" - \
    "https://127.0.0.1:$port/" "$certs/server.pem")
  (
    export DRELK_TEST_PROD_PORT=$port HOME=$out/home XDG_DATA_HOME=$out/home/data \
      XDG_CONFIG_HOME=$out/home/config XDG_CACHE_HOME=$cache DRELK_TEST_SOCKET_DIR=$out/home
    unset DRELK_DESKTOP_VARIANT
    exec valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out/cg.%p" "${cmd[@]}"
  ) >"$out/out" 2>"$out/err" </dev/null &
  pid=$!
  # The program and its WebKit processes, each under valgrind.
  tree() {
    local todo=($pid) p
    while [ ${#todo[@]} -gt 0 ]; do
      p=${todo[0]}; todo=("${todo[@]:1}")
      echo "$p"
      for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do todo+=("$c"); done
    done
  }
  local deadline=$((SECONDS + 600)) mark
  for mark in ready finished; do
    until grep -q "^/$mark" "$out/server.log" || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
    for p in $(tree); do callgrind_control -d "$p" >/dev/null 2>&1; done
  done
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  kill $spid 2>/dev/null
  wait $spid 2>/dev/null
}

# "<process> <instructions>" of a run's second dump.
counts() {
  local f
  for f in "$1"/cg.*.2; do
    [ -f "$f" ] || continue
    echo "$(basename "$(sed -n 's/^cmd: *\([^ ]*\).*/\1/p' "$f" | head -1)") $(sed -n 's/^summary: //p;s/^totals: //p' "$f" | head -1)"
  done | sort
}

# Each run on a private display of its own: a window another one covers draws no frames.
if [ -n "${ROUND_TRIP_CALLGRIND_RUN:-}" ]; then
  one $ROUND_TRIP_CALLGRIND_RUN
  exit 0
fi
results=$(mktemp -d)
export cache=$results/cache
mkdir "$cache"
trap 'rm -rf "$results"' EXIT
for which in drelk bare; do
  for k in 1 3; do
    ROUND_TRIP_CALLGRIND_RUN="$which $((k * calls)) $results/$which.$k" \
      "$root/tests/e2e/xvfb_run.sh" "$0" --build "$build" --calls "$calls" >/dev/null 2>&1 &
  done
done
wait
for run in drelk.1 drelk.3 bare.1 bare.3; do
  grep -q '^/finished' "$results/$run/server.log" 2>/dev/null ||
    { echo "round_trip_callgrind.sh: the $run run did not finish its calls in time" >&2; exit 1; }
done
for which in drelk bare; do
  echo "$which (instructions per call, $calls and $((3 * calls)) calls)"
  join <(counts "$results/$which.1") <(counts "$results/$which.3") |
    awk -v n=$((2 * calls)) '{ printf "  %-22s %9.1fk\n", $1, ($3 - $2) / n / 1000
                               if ($1 != "WebKitNetworkProcess") t += ($3 - $2) / n / 1000 }
                             END { printf "  %-22s %9.1fk\n", "total", t; print t > "/dev/stderr" }' \
      2>"$results/$which.total"
done
awk 'NR == FNR { d = $1; next } { printf "ratio %.3f\n", d / $1 }' "$results/drelk.total" "$results/bare.total"
