#!/bin/bash
# Start-up benchmark of a shell program against a bare WebKitGTK window, under Xvfb:
#   bench/gtk_startup_bench.sh [--build DIR] [--runs N] [--kind probe|plain] [PROGRAM]
# PROGRAM defaults to the shell probe (DIR/tests/shell/gtk/gtk_shell_probe); build/drelk
# can be given once it exists. Reported, as medians over N runs (default 5) and as ratios
# to the bare program run in the same session:
#   first paint (screen)  exec -> the page's background colour on screen, seen by polling a
#                         pixel from outside; works for any program, drelk included
#   first paint (page)    exec -> the page's own "painted" mark (two animation frames after
#                         load), for programs that run the measurement script
#   round trip            one page -> native -> page call, mean over 500 in a row
#   resident memory       VmRSS of the program and all its WebKit helper processes, after
#                         start-up and the round trips
# --kind probe: the program takes "--bench PAGE SCRIPT" and runs the measurement script (the
# default for gtk_shell_probe); --kind plain: started without arguments, measured from
# outside only (the default for anything else, e.g. build/drelk).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-gtk"
runs=5
program=
kind=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done
program=${program:-$build/tests/shell/gtk/gtk_shell_probe}
bare=$build/bench/bare_webkit
waiter=$build/tests/e2e/x_wait_pixel
page=$root/offline-dist/offline.html
script=$here/bare_webkit.js
for f in "$program" "$bare" "$waiter"; do
  if [ ! -x "$f" ]; then
    echo "gtk_startup_bench.sh: $f is missing (build the bare_webkit, gtk_shell_probe and x_wait_pixel targets)" >&2
    exit 2
  fi
done

# Everything runs on a private display of its own.
if [ -z "${GTK_STARTUP_BENCH_INNER:-}" ]; then
  export GTK_STARTUP_BENCH_INNER=1
  exec "$root/tests/e2e/xvfb_run.sh" "$0" --build "$build" --runs "$runs" ${kind:+--kind "$kind"} "$program"
fi

# The offline page's light background, probed at the window's centre.
bg=f4f4f5
px=640
py=420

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

# One run: prints "paint_screen_ms paint_page_ms round_trip_us rss_kib" ("-" when unknown).
run_once() {
  local kind=$1 prog=$2 work
  work=$(mktemp -d)
  local args=()
  case "$kind" in
    bare) args=("$page" "$script") ;;
    probe) args=(--bench "$page" "$script") ;;
  esac
  "$waiter" $px $py $bg 30000 >"$work/pixel" &
  local waiter_pid=$!
  sleep 0.05
  (
    export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
    echo "${EPOCHREALTIME/./}" >"$work/t0"
    exec "$prog" "${args[@]}"
  ) >"$work/out" 2>"$work/err" </dev/null &
  local pid=$!
  wait "$waiter_pid"
  local deadline=$((SECONDS + 30))
  if [ "$kind" = plain ]; then
    sleep 2  # let a program without marks settle before its memory is read
  else
    until grep -q '^mark done' "$work/out" || [ $SECONDS -ge $deadline ] || ! kill -0 $pid 2>/dev/null; do
      sleep 0.05
    done
  fi
  local rss
  rss=$(tree_rss_kib $pid)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  local t0 screen paint rt
  t0=$(cat "$work/t0")
  screen=$(cat "$work/pixel")
  paint=$(awk '$1 == "mark" && $2 == "first_paint" {print $4}' "$work/out")
  rt=$(awk '$1 == "mark" && $2 == "round_trip_us" {print $3}' "$work/out")
  awk -v t0="$t0" -v s="$screen" -v p="$paint" -v rt="$rt" -v rss="$rss" 'BEGIN {
    printf "%s %s %s %s\n", (s == "" ? "-" : (s - t0) / 1000), (p == "" ? "-" : (p - t0) / 1000),
                          (rt == "" ? "-" : rt), rss }'
  rm -rf "$work"
  # The next run starts on an empty screen.
  sleep 0.3
}

median() { sort -g | awk '{v[NR] = $1} END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [ -z "$kind" ]; then
  case "$(basename "$program")" in
    gtk_shell_probe) kind=probe ;;
    *) kind=plain ;;
  esac
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for i in $(seq 1 "$runs"); do
  # Alternate the two programs so drift in the machine's load hits both alike.
  run_once bare "$bare" >>"$results/bare"
  run_once "$kind" "$program" >>"$results/program"
done

column_median() { awk -v c="$2" '$c != "-" {print $c}' "$results/$1" | median; }
printf 'program: %s (%s runs, Xvfb %s)\n' "$program" "$runs" "${XVFB_SCREEN:-1600x1000x24}"
printf '%-22s %14s %14s %8s\n' metric bare program ratio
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
line "first paint (screen)" 1 ms 1
line "first paint (page)" 2 ms 1
line "round trip" 3 us 1
line "resident memory" 4 MiB 1024
