#!/bin/bash
# Runs a command on a private Xvfb display, inside a private D-Bus session:
#   tests/e2e/xvfb_run.sh COMMAND [ARG...]
# The display number is chosen by Xvfb itself (-displayfd), so parallel runs never collide.
# Xvfb is stopped afterwards and the command's exit status is returned.
# Environment: XVFB_SCREEN (default 1600x1000x24), XVFB_RUN_NO_DBUS=1 to skip the session bus.
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
for tool in Xvfb xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "xvfb_run.sh: $tool is not installed" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb_run.XXXXXX") || exit 2
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

# Wait for the display number, then for the server to answer.
display=
for _ in $(seq 1 200); do
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "xvfb_run.sh: Xvfb exited early:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
  fi
  if [ -z "$display" ] && [ -s "$work/display" ]; then
    display=:$(head -n1 "$work/display")
  fi
  if [ -n "$display" ] && xdpyinfo -display "$display" >/dev/null 2>&1; then
    break
  fi
  sleep 0.05
done
if [ -z "$display" ] || ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  echo "xvfb_run.sh: Xvfb did not come up" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi

export DISPLAY=$display
export GDK_BACKEND=x11
unset WAYLAND_DISPLAY
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime
fi

if [ "${XVFB_RUN_NO_DBUS:-0}" = 1 ] || ! command -v dbus-run-session >/dev/null; then
  "$@"
else
  dbus-run-session -- "$@"
fi
status=$?
exit $status
