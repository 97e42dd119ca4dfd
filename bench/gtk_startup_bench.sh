#!/bin/bash
# Start-up benchmark of a shell program against a bare WebKitGTK window, under Xvfb:
#   bench/gtk_startup_bench.sh [--build DIR] [--runs N] [--kind probe|plain] [PROGRAM]
#   bench/gtk_startup_bench.sh [--build DIR] [--runs N] --drelk
#   bench/gtk_startup_bench.sh [--build DIR] [--runs N] --drelk-facilities
# PROGRAM defaults to the shell probe (DIR/tests/shell/gtk/gtk_shell_probe). Reported, as
# medians over N runs (default 5) and as ratios to the bare program run in the same session:
#   first paint (screen)  exec -> the page's background colour on screen, seen by polling a
#                         pixel from outside; works for any program, drelk included
#   first paint (page)    exec -> the page's own "painted" mark (two animation frames after
#                         load), for programs that run the measurement script
#   round trip            one page -> native -> page call, mean over 500 in a row
#   resident memory       VmRSS of the program and all its WebKit helper processes, after
#                         start-up and the round trips (2 s after first paint without them)
#   worst ping (start-up) the slowest answer to a window manager's _NET_WM_PING, sent every
#                         5 ms to the program's windows during its first 3 s: how long its
#                         event loop stalls while it starts (a ping the program dropped, as
#                         GTK does while it maps a window, is not counted as a stall)
# --kind probe: the program takes "--bench PAGE SCRIPT" and runs the measurement script (the
# default for gtk_shell_probe); --kind plain: started without arguments, measured from
# outside only, and so is the bare window then (the default for anything else).
# --drelk: DIR/drelk of a test build (DIR/test-certs, production origin on 127.0.0.1), in
# two sessions, each on a free port of its own handed to drelk as DRELK_TEST_PROD_PORT (so
# parallel runs and tests do not collide on the build's fixed port):
#   offline  nothing listens at the origin; drelk ends on offline.html?unreachable=1, the
#            bare window loads that page too; both are measured from outside
#   hosted   DIR/tests/support/drelk_test_https_server serves bench/hosted_page.html at the
#            origin and both programs show it (drelk after its health probe); the page times
#            drelk's bootstrap_config command and the bare window's own handler, and reports
#            to the server
# --drelk-facilities: the same two sessions, but the baseline is drelk itself started without
# its eight facilities (a test build's DRELK_TEST_WITHOUT_FACILITIES), so the ratios are the
# cost of registering them (goal for first paint: at most 1.02).
# All runs share one cache directory (Mesa's shader cache, fontconfig, WebKit's caches),
# warmed by one unmeasured run of each program per session, as a user's is after the first
# start; home, data and configuration directories are fresh for every run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-gtk"
runs=5
program=
kind=
drelk=0
facilities=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --drelk) drelk=1; shift ;;
    --drelk-facilities) drelk=1; facilities=1; shift ;;
    -h|--help) sed -n '2,34p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done
fail() { echo "gtk_startup_bench.sh: $*" >&2; exit 2; }
case "$runs" in '' | *[!0-9]* | 0) fail "--runs needs a positive number" ;; esac
build=$(cd "$build" 2>/dev/null && pwd) || fail "no build directory $build"
bare=$build/bench/bare_webkit
waiter=$build/tests/e2e/x_wait_pixel
pinger=$build/bench/x_ping_watch
page=$root/offline-dist/offline.html
script=$here/bare_webkit.js
needed=("$bare" "$waiter" "$pinger")
if [ "$drelk" = 1 ]; then
  [ -z "$program" ] && [ -z "$kind" ] || fail "--drelk takes neither PROGRAM nor --kind"
  program=$build/drelk
  certs=$build/test-certs
  server=$build/tests/support/drelk_test_https_server
  if [ ! -f "$certs/server.pem" ] || [ ! -f "$certs/server.key" ]; then
    fail "$build is not a test build (no test-certs/server.pem): configure it with -DDRELK_TEST_BUILD=ON and loopback origins"
  fi
  origin=$(sed -n 's/^DRELK_PROD_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
  case "$origin" in
    https://127.0.0.1:[0-9]*) ;;
    *) fail "$build's production origin is '${origin}', not https://127.0.0.1:PORT: --drelk needs a test build's loopback origin" ;;
  esac
  needed+=("$program" "$server")
else
  program=${program:-$build/tests/shell/gtk/gtk_shell_probe}
  needed+=("$program")
fi
for f in "${needed[@]}"; do
  [ -x "$f" ] || fail "$f is missing (build the bare_webkit, x_wait_pixel and drelk or gtk_shell_probe targets, and drelk_test_https_server for --drelk)"
done

# Everything runs on a private display of its own.
if [ -z "${GTK_STARTUP_BENCH_INNER:-}" ]; then
  export GTK_STARTUP_BENCH_INNER=1
  if [ "$facilities" = 1 ]; then
    exec "$root/tests/e2e/xvfb_run.sh" "$0" --build "$build" --runs "$runs" --drelk-facilities
  fi
  if [ "$drelk" = 1 ]; then
    exec "$root/tests/e2e/xvfb_run.sh" "$0" --build "$build" --runs "$runs" --drelk
  fi
  exec "$root/tests/e2e/xvfb_run.sh" "$0" --build "$build" --runs "$runs" ${kind:+--kind "$kind"} "$program"
fi

# The polled pixel: outside the offline card, inside any page's background.
px=100
py=100
offline_bg=f4f4f5
hosted_bg=1d6fa5  # bench/hosted_page.html

# drelk picks its origin from the variant; the benchmark wants the production one.
unset DRELK_DESKTOP_VARIANT

results=$(mktemp -d)
cache=$results/cache
mkdir "$cache"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$results"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Sum of VmRSS (KiB) of a process and all its descendants.
tree_rss_kib() {
  local pids=($1) all=() p
  while [ ${#pids[@]} -gt 0 ]; do
    p=${pids[0]}
    pids=("${pids[@]:1}")
    all+=("$p")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do pids+=("$c"); done
  done
  local sum=0 v
  for p in "${all[@]}"; do
    v=$(awk '/^VmRSS:/ {print $2}' /proc/"$p"/status 2>/dev/null)
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}

# New lines of the server's request log since line $1.
log_since() { tail -n +"$(($1 + 1))" "$results/server.log"; }

# One run: run_once MARKS COLOUR COMMAND [ARG...]; prints
# "paint_screen_ms paint_page_ms round_trip_us rss_kib worst_ping_ms" ("-" when unknown). MARKS says where
# the page's results come from: stdout (the program prints marks), report (the hosted page
# reports to the server), none (measured from outside only).
run_once() {
  local marks=$1 colour=$2 work seen=0
  shift 2
  work=$(mktemp -d)
  [ "$marks" = report ] && seen=$(wc -l <"$results/server.log")
  "$waiter" $px $py "$colour" 30000 >"$work/pixel" &
  local waiter_pid=$!
  sleep 0.05
  (
    export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$cache XDG_CONFIG_HOME=$work/config DRELK_TEST_SOCKET_DIR=$work
    echo "${EPOCHREALTIME/./}" >"$work/t0"
    exec "$@"
  ) >"$work/out" 2>"$work/err" </dev/null &
  local pid=$!
  "$pinger" $pid 3000 >"$work/ping" 2>/dev/null &
  local pinger_pid=$!
  wait "$waiter_pid"
  local deadline=$((SECONDS + 30))
  case "$marks" in
    none) sleep 2 ;;  # let a program without marks settle before its memory is read
    stdout)
      until grep -q '^mark done' "$work/out" || [ $SECONDS -ge $deadline ] || ! kill -0 $pid 2>/dev/null; do
        sleep 0.05
      done ;;
    report)
      until log_since "$seen" | grep -q '^/report?' || [ $SECONDS -ge $deadline ] || ! kill -0 $pid 2>/dev/null; do
        sleep 0.05
      done ;;
  esac
  wait "$pinger_pid"
  local rss
  rss=$(tree_rss_kib $pid)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  local t0 screen paint= rt= ping
  t0=$(cat "$work/t0")
  ping=$(awk '$1 == "worst_ping_ms" {print $2}' "$work/ping")
  screen=$(cat "$work/pixel")
  case "$marks" in
    stdout)
      paint=$(awk '$1 == "mark" && $2 == "first_paint" {print $4}' "$work/out")
      rt=$(awk '$1 == "mark" && $2 == "round_trip_us" {print $3}' "$work/out") ;;
    report)
      # The page reports its paint as wall-clock milliseconds.
      local report
      report=$(log_since "$seen" | grep -m1 '^/report?')
      paint=$(printf '%s\n' "$report" | tr '?&' '\n\n' | awk -F= '$1 == "first_paint" {printf "%.0f", $2 * 1000}')
      rt=$(printf '%s\n' "$report" | tr '?&' '\n\n' | awk -F= '$1 == "round_trip_us" {print $2}') ;;
  esac
  if [ -z "$screen" ]; then
    echo "gtk_startup_bench.sh: $1: colour $colour never seen at ($px, $py); its stderr:" >&2
    tail -n 5 "$work/err" >&2
  fi
  awk -v t0="$t0" -v s="$screen" -v p="$paint" -v rt="$rt" -v rss="$rss" -v ping="$ping" 'BEGIN {
    printf "%s %s %s %s %s\n", (s == "" ? "-" : (s - t0) / 1000), (p == "" ? "-" : (p - t0) / 1000),
                          (rt == "" ? "-" : rt), rss, (ping == "" ? "-" : ping) }'
  rm -rf "$work"
  # The next run starts on an empty screen.
  sleep 0.3
}

median() { sort -g | awk '{v[NR] = $1} END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '$c != "-" {print $c}' "$results/$1" | median; }

line() {
  local name=$1 col=$2 unit=$3 scale=$4 b p
  b=$(column_median bare "$col")
  p=$(column_median program "$col")
  awk -v n="$name" -v b="$b" -v p="$p" -v u="$unit" -v s="$scale" 'BEGIN {
    fb = (b == "-") ? "-" : sprintf("%.1f %s", b / s, u)
    fp = (p == "-") ? "-" : sprintf("%.1f %s", p / s, u)
    r = (b == "-" || p == "-" || b == 0) ? "-" : sprintf("%.2f", p / b)
    printf "%-22s %14s %14s %8s\n", n, fb, fp, r }'
}

# One session: session TITLE COLOUR BARE_MARKS PROGRAM_MARKS, running the commands in the
# arrays bare_cmd and program_cmd; prints the table.
session() {
  local title=$1 colour=$2 bare_marks=$3 program_marks=$4 i
  : >"$results/bare"
  : >"$results/program"
  # Unmeasured: fills the shared cache for this session's pages.
  run_once "$bare_marks" "$colour" "${bare_cmd[@]}" >/dev/null
  run_once "$program_marks" "$colour" "${program_cmd[@]}" >/dev/null
  for i in $(seq 1 "$runs"); do
    # Alternate the two programs so drift in the machine's load hits both alike.
    run_once "$bare_marks" "$colour" "${bare_cmd[@]}" >>"$results/bare"
    run_once "$program_marks" "$colour" "${program_cmd[@]}" >>"$results/program"
  done
  printf '%s\nprogram: %s (%s runs, Xvfb %s)\nbaseline: %s\n' "$title" "${program_cmd[0]}" "$runs" \
    "${XVFB_SCREEN:-1600x1000x24}" "${bare_cmd[*]}"
  printf '%-22s %14s %14s %8s\n' metric "$bare_label" program ratio
  line "first paint (screen)" 1 ms 1
  line "first paint (page)" 2 ms 1
  line "round trip" 3 us 1
  line "resident memory" 4 MiB 1024
  line "worst ping (start-up)" 5 ms 1
  if [ -n "${GTK_STARTUP_BENCH_RAW:-}" ]; then
    echo "raw runs (screen ms, page ms, round trip us, KiB, worst ping ms): bare"
    cat "$results/bare"
    echo "program"
    cat "$results/program"
  fi
}

origin_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# Starts the test server on a port the system picks, with the request log; sets port and
# origin, and hands the port to drelk.
start_server() {
  local site=$results/site
  mkdir -p "$site"
  cp "$here/hosted_page.html" "$site/index.html"
  cp "$script" "$site/bench.js"
  "$server" --port 0 --cert "$certs/server.pem" --key "$certs/server.key" \
    --root-dir "$site" --log >"$results/server.log" 2>"$results/server.err" &
  server_pid=$!
  until grep -q '^listening$' "$results/server.log" || ! kill -0 "$server_pid" 2>/dev/null; do
    sleep 0.05
  done
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$results/server.err")
  if ! grep -q '^listening$' "$results/server.log" || [ -z "$port" ]; then
    echo "gtk_startup_bench.sh: the test server does not listen:" >&2
    cat "$results/server.err" >&2
    exit 1
  fi
  origin=https://127.0.0.1:$port
  export DRELK_TEST_PROD_PORT=$port
}

stop_server() {
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=
}

bare_label=bare
if [ "$drelk" = 1 ]; then
  # Offline: drelk's probe must find nobody at the origin, so it gets a port that was free
  # a moment ago and that nothing listens on now.
  start_server
  stop_server
  if origin_answers; then
    echo "gtk_startup_bench.sh: something listens on 127.0.0.1:$port; drelk would not go offline" >&2
    exit 1
  fi
  bare_cmd=("$bare" "$page" - "app://localhost/offline.html?unreachable=1")
  if [ "$facilities" = 1 ]; then
    bare_label="no facilities"
    bare_cmd=(env DRELK_TEST_WITHOUT_FACILITIES=1 "$program")
  fi
  program_cmd=("$program")
  session "offline page (origin unreachable)" "$offline_bg" none none
  echo
  start_server
  bare_cmd=("$bare" "$page" - "$origin/" "$certs/server.pem")
  [ "$facilities" = 1 ] && bare_cmd=(env DRELK_TEST_WITHOUT_FACILITIES=1 "$program")
  program_cmd=("$program")
  session "hosted page ($origin)" "$hosted_bg" report report
  exit 0
fi

if [ -z "$kind" ]; then
  case "$(basename "$program")" in
    gtk_shell_probe) kind=probe ;;
    *) kind=plain ;;
  esac
fi
case "$kind" in
  probe)
    bare_cmd=("$bare" "$page" "$script")
    program_cmd=("$program" --bench "$page" "$script")
    session "offline page" "$offline_bg" stdout stdout ;;
  plain)
    bare_cmd=("$bare" "$page" -)
    program_cmd=("$program")
    session "offline page" "$offline_bg" none none ;;
  *) fail "--kind is probe or plain" ;;
esac
