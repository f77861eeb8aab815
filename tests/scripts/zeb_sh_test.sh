#!/bin/bash
# ./zeb.sh as a new user meets it, on a copy of the sources in a scratch
# directory (the build/ of the other tests is never touched): the first start
# builds, a start with nothing changed says nothing, a changed source is
# rebuilt; without the rights to install a missing package, an up-to-date
# build/zeb starts all the same and an outdated one is refused.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t zeb-sh-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/zeb
mkdir "$copy"
(cd "$source_dir" && tar -cf - CMakeLists.txt zeb.sh tools src doc) | (cd "$copy" && tar -xf -)

failures=0
fail() {
    echo "zeb_sh_test: FAILED: $*" >&2
    failures=$((failures + 1))
}

# run [AS...]: ./zeb.sh --version from the scratch directory, as the given
# command prefix; sets out, err and status.
run() {
    out=$("$@" "$copy/zeb.sh" --version 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
}

run env
[ "$status" -eq 0 ] && [ "$out" = "zeb 0.44" ] || fail "first start: status $status, output '$out', errors: $err"
case $err in *"Linking CXX executable zeb"*) ;; *) fail "first start showed no build: $err" ;; esac

run env
[ "$status" -eq 0 ] && [ "$out" = "zeb 0.44" ] || fail "second start: status $status, output '$out'"
[ -z "$err" ] || fail "a start with nothing changed is not quiet: $err"

touch "$copy/src/main.cpp"
run env
[ "$status" -eq 0 ] && [ "$out" = "zeb 0.44" ] || fail "start after a change: status $status, output '$out'"
case $err in *"main.cpp"*) ;; *) fail "a changed source was not rebuilt: $err" ;; esac

if [ "$(id -u)" -ne 0 ]; then
    echo "zeb_sh_test: not root, so the start without rights to install is not tried" >&2
else
    # A package that can never be installed stands for any missing one.
    sed -i 's/^BUILD_PACKAGES=(/BUILD_PACKAGES=(zeb-test-no-such-package /' "$copy/tools/setup.sh"
    chown -R nobody:nogroup "$work"
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

    run "${as_nobody[@]}"
    [ "$status" -eq 0 ] && [ "$out" = "zeb 0.44" ] ||
        fail "not root, up to date: status $status, output '$out', errors: $err"
    [ -z "$err" ] || fail "not root, up to date: not quiet: $err"

    "${as_nobody[@]}" touch "$copy/src/main.cpp"
    run "${as_nobody[@]}"
    [ "$status" -ne 0 ] && [ -z "$out" ] || fail "not root, outdated: status $status, output '$out'"
    case $err in
    *"sudo apt-get install zeb-test-no-such-package"*) ;;
    *) fail "not root, outdated: no install command: $err" ;;
    esac
fi

[ "$failures" -eq 0 ] || exit 1
echo "zeb_sh_test: passed" >&2
