#!/bin/bash
# Checks what installing the client gives:
#   check_install.sh icons  MAKE_ICONS SOURCE_ICON_DIR     the committed icons are the generator's
#   check_install.sh install BUILD_DIR                      cmake --install into a temp prefix
#   check_install.sh deb BUILD_DIR                          cpack's Debian package
set -eu
fail() { echo "check_install.sh: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/drelk-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

icon_files="32x32.png 128x128.png 128x128@2x.png"
check_entry() {  # ENTRY EXEC
  desktop-file-validate "$1" || fail "$1 does not validate"
  grep -qx "Exec=$2 %u" "$1" || fail "$1 does not run $2 with the link: $(grep ^Exec= "$1")"
  grep -qx 'MimeType=x-scheme-handler/drelk-desktop;' "$1" || fail "$1 does not declare the scheme"
}

case "${1:-}" in
  icons)
    "$2" "$work" || fail "the generator failed"
    for f in $icon_files; do
      cmp -s "$work/$f" "$3/$f" || fail "icons/prod/$f is not what tools/make_icons.cpp draws (regenerate it)"
    done
    ;;
  install)
    cmake --install "$2" --prefix "$work/prefix" >"$work/log" || { cat "$work/log"; fail "cmake --install failed"; }
    p=$work/prefix
    [ -x "$p/bin/drelk" ] || fail "no bin/drelk"
    for s in 32x32 128x128 256x256; do
      f=$p/share/icons/hicolor/$s/apps/drelk.png
      [ -f "$f" ] || fail "no $f"
      [ "$(identify -format '%wx%h' "$f")" = "$s" ] || fail "$f is not $s"
    done
    # The entry names the configured prefix's executable, not the temp prefix.
    entry=$p/share/applications/drelk.desktop
    [ -f "$entry" ] || fail "no desktop entry"
    prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$2/CMakeCache.txt")
    check_entry "$entry" "$prefix/bin/drelk"
    ;;
  deb)
    (cd "$work" && cpack --config "$2/CPackConfig.cmake" -G DEB >"$work/log" 2>&1) || { cat "$work/log"; fail "cpack failed"; }
    deb=$(ls "$work"/drelk-desktop_0.378.0_*.deb 2>/dev/null | head -n1)
    [ -n "$deb" ] || { cat "$work/log"; fail "no drelk-desktop_0.378.0 package"; }
    [ "$(dpkg-deb -f "$deb" Package)" = drelk-desktop ] || fail "wrong package name"
    [ "$(dpkg-deb -f "$deb" Version)" = 0.378.0 ] || fail "wrong version"
    dpkg-deb -f "$deb" Depends | grep -q libwebkit2gtk-4.1 || fail "no dependency on WebKitGTK: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -x "$deb" "$work/root"
    prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$2/CMakeCache.txt")
    [ -x "$work/root$prefix/bin/drelk" ] || fail "no $prefix/bin/drelk in the package"
    check_entry "$work/root$prefix/share/applications/drelk.desktop" "$prefix/bin/drelk"
    for s in 32x32 128x128 256x256; do
      [ -f "$work/root$prefix/share/icons/hicolor/$s/apps/drelk.png" ] || fail "no $s icon in the package"
    done
    ;;
  *) fail "usage: check_install.sh icons|install|deb ..." ;;
esac
echo "ok"
