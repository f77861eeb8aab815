#!/bin/bash
# tests/scripts/package_test.sh BUILD_DIR: the Debian package made from a
# configured and built BUILD_DIR, unpacked into a scratch root, is a working
# zeb: the stripped program, its manual page and the example key file, with
# the termkey library as a dependency. `cmake --install --strip` too.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d -t zeb-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "package_test: FAILED: $*" >&2
    failures=$((failures + 1))
}
stripped() {
    file -L "$1" | grep -q ", stripped"
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB"
    exit 1
fi
deb=$(ls "$work"/out/zeb_*.deb)
[ -f "$deb" ] || { fail "no zeb_*.deb in $(ls "$work/out")"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libtermkey1*) ;; *) fail "Depends names no libtermkey1: '$depends'" ;; esac
[ -n "$(dpkg-deb -f "$deb" Description | head -1)" ] || fail "no short description"

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
zeb=$root/usr/bin/zeb
[ -x "$zeb" ] || fail "no /usr/bin/zeb in the package"
stripped "$zeb" || fail "/usr/bin/zeb is not stripped: $(file -L "$zeb")"
version=$("$zeb" --version)
[ "$version" = "zeb 0.44" ] || fail "installed zeb --version said '$version'"
cmp -s "$root/usr/share/zeb/ZEB.KEY" "$source_dir/doc/ZEB.KEY" ||
    fail "/usr/share/zeb/ZEB.KEY is not the example key file"

page=$(ls "$root"/usr/share/man/man1/zeb.1* 2>/dev/null)
if [ -z "$page" ]; then
    fail "no manual page in /usr/share/man/man1"
else
    manual=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")
    case $manual in *"zeb - "*"SYNOPSIS"*) ;; *) fail "man -l $page shows no zeb manual" ;; esac
    [ ! -s "$work/man.err" ] || fail "man -l $page warned: $(cat "$work/man.err")"
fi

cmake --install "$build" --strip --prefix "$work/prefix" >/dev/null || fail "cmake --install --strip"
stripped "$work/prefix/bin/zeb" || fail "cmake --install --strip left zeb unstripped"

[ "$failures" -eq 0 ] || exit 1
echo "package_test: $(basename "$deb") (Depends: $depends) passed" >&2
