#!/bin/bash
# ./zeb.sh as a new user meets it, on a copy of the sources in a scratch
# directory (the build/ of the other tests is never touched): the first start
# builds, a start with nothing changed says nothing, a changed source is
# rebuilt; without the rights to install a missing package, an up-to-date
# build/zeb starts all the same and an outdated one is refused. Every start
# is made from the scratch directory, which the user without rights (nobody,
# when root runs this) may enter wherever the sources lie.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The version the build gives the program, from the one place that states it.
version=$(sed -n 's/^project(zeb VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
work=$(mktemp -d -t zeb-sh-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir "$HOME"
copy=$work/zeb
mkdir "$copy"
(cd "$source_dir" && tar -cf - CMakeLists.txt LICENSE zeb.sh tools src doc) | (cd "$copy" && tar -xf -)

failures=0
fail() {
    echo "zeb_sh_test: FAILED: $*" >&2
    failures=$((failures + 1))
}

# run [AS...]: ./zeb.sh --version from the scratch directory, as the given
# command prefix; sets out, err and status.
run() {
    out=$(cd "$work" && "$@" "$copy/zeb.sh" --version 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
}

run env
[ "$status" -eq 0 ] && [ "$out" = "zeb $version" ] || fail "first start: status $status, output '$out', errors: $err"
case $err in *"Linking CXX executable zeb"*) ;; *) fail "first start showed no build: $err" ;; esac

run env
[ "$status" -eq 0 ] && [ "$out" = "zeb $version" ] || fail "second start: status $status, output '$out'"
[ -z "$err" ] || fail "a start with nothing changed is not quiet: $err"

touch "$copy/src/main.cpp"
run env
[ "$status" -eq 0 ] && [ "$out" = "zeb $version" ] || fail "start after a change: status $status, output '$out'"
case $err in *"main.cpp"*) ;; *) fail "a changed source was not rebuilt: $err" ;; esac

# A package that can never be installed stands for any missing one. Root
# tries this as nobody; anyone else is without the rights already.
sed -i 's/^BUILD_PACKAGES=(/BUILD_PACKAGES=(zeb-test-no-such-package /' "$copy/tools/setup.sh"
as_user=(env)
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

run "${as_user[@]}"
[ "$status" -eq 0 ] && [ "$out" = "zeb $version" ] ||
    fail "without rights, up to date: status $status, output '$out', errors: $err"
[ -z "$err" ] || fail "without rights, up to date: not quiet: $err"

"${as_user[@]}" touch "$copy/src/main.cpp"
run "${as_user[@]}"
[ "$status" -ne 0 ] && [ -z "$out" ] || fail "without rights, outdated: status $status, output '$out'"
case $err in
*"sudo apt-get install zeb-test-no-such-package"*) ;;
*) fail "without rights, outdated: no install command: $err" ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "zeb_sh_test: passed" >&2
