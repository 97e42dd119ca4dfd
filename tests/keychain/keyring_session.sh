#!/bin/bash
# Runs a command in a private D-Bus session whose Secret Service is a gnome-keyring-daemon
# of its own, its login keyring unlocked with a test password, in a private HOME and XDG
# directories and a private TMPDIR (so a search for leaked secret bytes stays small):
#   tests/keychain/keyring_session.sh [--no-secret-service] COMMAND [ARG...]
# The bus activates no services, so with --no-secret-service nothing answers for the Secret
# Service. The command sees KEYRING_SESSION_HOME (its HOME) and, with a daemon,
# KEYRING_SESSION_DAEMON_PID. Everything is removed afterwards and the command's exit status
# is returned.
set -u

mode=keyring
if [ "${1:-}" = --no-secret-service ]; then
  mode=none
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--no-secret-service] COMMAND [ARG...]" >&2
  exit 2
fi

if [ "${KEYRING_SESSION_INNER:-}" != 1 ]; then
  for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
      echo "keyring_session.sh: $tool is not installed" >&2
      exit 2
    fi
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/keyring_session.XXXXXX") || exit 2
  trap 'rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$work/home" "$work/tmp" && mkdir -m 700 "$work/runtime"
  # A session bus without service activation: only what this script starts answers.
  cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  args=()
  [ "$mode" = none ] && args+=(--no-secret-service)
  HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" \
    XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" KEYRING_SESSION_HOME="$work/home" KEYRING_SESSION_INNER=1 \
    dbus-run-session --config-file="$work/session.conf" -- "$0" "${args[@]}" "$@"
  exit $?
fi

# Inside the private bus.
unset KEYRING_SESSION_INNER
daemon_pid=
stop_daemon() {
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.05; done
  fi
}
owner_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:"$1" 2>/dev/null | awk '{print $2}'
}

if [ "$mode" = keyring ]; then
  # The daemon reads the login keyring's password from its standard input.
  printf '%s' "drelk-test-keyring-password" |
    gnome-keyring-daemon --daemonize --unlock --components=secrets >"$KEYRING_SESSION_HOME/keyring.env" 2>"$KEYRING_SESSION_HOME/keyring.log"
  for _ in $(seq 1 200); do
    daemon_pid=$(owner_pid org.freedesktop.secrets)
    [ -n "$daemon_pid" ] && break
    sleep 0.05
  done
  if [ -z "$daemon_pid" ]; then
    echo "keyring_session.sh: the keyring daemon did not come up:" >&2
    cat "$KEYRING_SESSION_HOME/keyring.log" >&2
    exit 2
  fi
  export KEYRING_SESSION_DAEMON_PID=$daemon_pid
  trap stop_daemon EXIT
fi

"$@"
