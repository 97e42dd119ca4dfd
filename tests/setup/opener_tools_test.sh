#!/usr/bin/env bash
# The tools the URL opener runs (xdg-open, then gio for the fallback) come from packages that
# scripts/setup.sh installs, so a fresh machine set up by it opens links.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# The package list, as the set-up script declares it.
packages=$(sed -n '/^packages=(/,/^)/p' "$root/scripts/setup.sh" | sed '1s/^packages=(//; $s/)$//')
status=0
for tool in xdg-open gio; do
  path=$(command -v "$tool" || true)
  if [ -z "$path" ]; then
    echo "FAIL: $tool is not installed here; run scripts/setup.sh" >&2
    status=1
    continue
  fi
  # dpkg knows the file by the path it installed (/usr/bin, where /bin may be a link to it).
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
  pkg=${owner%%:*}
  if [ -z "$pkg" ]; then
    echo "FAIL: no package owns $path" >&2
    status=1
  elif ! grep -qw -- "$pkg" <<<"$packages"; then
    echo "FAIL: $tool comes from $pkg, which scripts/setup.sh does not install" >&2
    status=1
  else
    echo "ok: $tool from $pkg"
  fi
done
exit $status
