#!/bin/bash
# tests/scripts/package_test.sh BUILD_DIR: the Debian package made from a
# configured and built BUILD_DIR, unpacked into a scratch root, is a working
# zeb: the stripped program, its manual page and the example key file, with
# the termkey library as a dependency, the licence and a changelog; lintian
# finds no error and no warning in it. `cmake --install --strip` too.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The version the build gives the program, from the one place that states it.
version=$(sed -n 's/^project(zeb VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
build=$(cd "$1" && pwd)
work=$(mktemp -d -t zeb-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The tools' own files go with the scratch directory (lintian leaves a
# cache file in the temporary directory).
export HOME=$work/home TMPDIR=$work/tmp
mkdir "$HOME" "$TMPDIR"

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
# Whole outputs only: dpkg-deb cut short (| head) leaves its temporary directory.
description=$(dpkg-deb -f "$deb" Description)
[ -n "${description%%$'\n'*}" ] || fail "no short description"

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
zeb=$root/usr/bin/zeb
[ -x "$zeb" ] || fail "no /usr/bin/zeb in the package"
stripped "$zeb" || fail "/usr/bin/zeb is not stripped: $(file -L "$zeb")"
said=$("$zeb" --version)
[ "$said" = "zeb $version" ] || fail "installed zeb --version said '$said'"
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

doc=$root/usr/share/doc/zeb
# The copyright file holds the licence's permission text, line for line.
licence_text() { sed -n '/^Copyright (c) /,$p' "$source_dir/LICENSE" | sed '1d; /^$/d'; }
copyright_text() { sed -n '/^License: /,$p' "$doc/copyright" | sed '1d; s/^ //; /^\.$/d'; }
cmp -s <(licence_text) <(copyright_text) ||
    fail "$doc/copyright does not hold the licence of LICENSE: $(cat "$doc/copyright")"
changes=$(gzip -dc "$doc/changelog.gz" 2>&1)
case $changes in "zeb ($version) "*) ;; *) fail "changelog.gz is not that of zeb $version: $changes" ;; esac

# Errors and warnings fail, and so do the hints that the program was built
# without Debian's hardening or kept the compilers' notes.
lintian -I --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
case $? in
0) ;;
2) fail "lintian found errors or warnings" ;;
*) fail "lintian could not check the package" ;;
esac
grep -qE "hardening-no-|binary-has-unneeded-section" "$work/lintian.log" &&
    fail "lintian: built without the hardening, or with the compilers' notes"
[ "$failures" -eq 0 ] || grep -v "running with root privileges" "$work/lintian.log" >&2

cmake --install "$build" --strip --prefix "$work/prefix" >/dev/null || fail "cmake --install --strip"
stripped "$work/prefix/bin/zeb" || fail "cmake --install --strip left zeb unstripped"

[ "$failures" -eq 0 ] || exit 1
echo "package_test: $(basename "$deb") (Depends: $depends) passed" >&2
