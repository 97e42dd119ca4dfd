#!/bin/bash
# The build's check of the update public key (cmake/update_key.cmake), one key per row:
# minisign prints the key id in the comment without leading zeros, so a valid key file's
# length varies; what is not a minisign public-key file stops the configure step.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/drelk-key.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null 2>&1 || { echo "minisign -G failed"; exit 1; }
key_line=$(sed -n 2p "$work/key.pub")
b64() { printf '%s' "$1" | base64 -w0; }

check() {  # EXPECTED(ok|refused) NAME VALUE
  local out status
  out=$(cmake -DCMAKE_BINARY_DIR="$work" -DDRELK_UPDATE_PUBKEY="$3" -P "$root/cmake/update_key.cmake" 2>&1)
  status=$?
  if { [ "$1" = ok ] && [ $status -ne 0 ]; } || { [ "$1" = refused ] && [ $status -eq 0 ]; }; then
    echo "FAIL: $2: expected $1, cmake said (status $status): $out"
    failures=$((failures + 1))
  elif [ "$1" = refused ] && ! grep -q "DRELK_UPDATE_PUBKEY must be" <<<"$out"; then
    echo "FAIL: $2: refused without saying why: $out"
    failures=$((failures + 1))
  fi
}

check ok      "a fresh key"             "$(base64 -w0 "$work/key.pub")"
check ok      "a key id of 13 digits"   "$(b64 "untrusted comment: minisign public key 3A6CD0510D413
$key_line
")"
check ok      "a key id of one digit"   "$(b64 "untrusted comment: minisign public key 7
$key_line
")"
check ok      "no final line end"       "$(b64 "untrusted comment: minisign public key 7
$key_line")"
check refused "the key line cut short"  "$(b64 "untrusted comment: minisign public key 7
${key_line:0:40}
")"
check refused "no comment line"         "$(b64 "$key_line
")"
check refused "a third line"            "$(b64 "untrusted comment: x
$key_line
more
")"
check refused "the secret key file"     "$(base64 -w0 "$work/key.sec")"
check refused "not base64"              "not base64!"
check refused "the key line alone"      "$key_line"

[ $failures -eq 0 ] && echo "update key check: every row as expected"
exit $((failures > 0))
