#!/bin/bash
# Install what is missing, build, and run every test; non-zero on any failure.
# Every build here treats warnings as errors (ZEB_WERROR); a plain build warns.
# The run ends with every test that was skipped, and why, and with a check
# that the tests left no trace: no new file in $HOME or in the work tree (the
# build directories aside), and nothing in the temporary directory they were given.
set -e
cd "$(dirname "$0")"
tree=$PWD
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# Every #include in src/ keeps to the order of the layers.
tools/check_includes.sh

# names_below DIR [PRUNED...]: every name below DIR, sorted, but those below
# the pruned paths (patterns of find -path).
names_below() {
    local dir=$1 path
    shift
    local prune=()
    for path in "$@"; do prune+=(-path "$path" -prune -o); done
    find "$dir" -xdev "${prune[@]}" -print 2>/dev/null | LC_ALL=C sort
}
home_names() { names_below "$HOME" "$tree"; }
tree_names() { names_below "$tree" "$tree/.git" "$tree/build" "$tree/build-*"; }

# What this run keeps for itself (the lists of names, the skipped tests), and
# the tests' own temporary directory, open to all as /tmp is, since some
# tests run programs as nobody.
run=$(mktemp -d -t zeb-test-sh-XXXXXX)
export TMPDIR
TMPDIR=$(mktemp -d -t zeb-test-tmp-XXXXXX)
trap 'rm -rf "$run" "$TMPDIR"' EXIT
chmod 1777 "$TMPDIR"
[ -d "${HOME:-}" ] && home_names >"$run/home"
tree_names >"$run/tree"
: >"$run/skipped"

jobs=$(nproc)
build_dir build -DZEB_TESTS=ON -DZEB_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300 --output-junit "$run/tests.xml")

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
build_dir build-asan -DZEB_TESTS=ON -DZEB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZEB_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -L unit --timeout 300 --output-junit "$run/asan.xml")
tests/scripts/skipped_tests.sh "$run/tests.xml" >>"$run/skipped"
tests/scripts/skipped_tests.sh "$run/asan.xml" | sed 's/^/under the sanitizers: /' >>"$run/skipped"

# The build types a distribution or a user picks build without a warning too
# (the program only: the tests ran above).
build_dir build-release -DZEB_TESTS=OFF -DZEB_WERROR=ON -DCMAKE_BUILD_TYPE=Release
build_dir build-minsizerel -DZEB_TESTS=OFF -DZEB_WERROR=ON -DCMAKE_BUILD_TYPE=MinSizeRel
# The Debian package of the Release build, unpacked, run and checked by lintian.
tests/scripts/package_test.sh build-release
# ./zeb.sh on a copy of the sources, so that build/ stays as it is.
tests/scripts/zeb_sh_test.sh

# Each fuzz target for a short while, where clang is there to build them.
if command -v clang++ >/dev/null; then
    fuzz/run.sh 30
else
    echo "fuzz/run.sh: clang++ is not installed (package clang)" >>"$run/skipped"
fi

if [ -s "$run/skipped" ]; then
    echo "Skipped, with the reason:"
    sed 's/^/  /' "$run/skipped"
else
    echo "No test was skipped."
fi

traces=0
# trace WHAT LIST...: say what a check found, when it found anything.
trace() {
    local what=$1
    shift
    [ $# -gt 0 ] || return 0
    echo "FAILED: the tests left $what:" >&2
    printf '  %s\n' "$@" >&2
    traces=1
}
if [ -f "$run/home" ]; then
    mapfile -t found < <(LC_ALL=C comm -13 "$run/home" <(home_names))
    trace "new files in $HOME" "${found[@]}"
else
    echo "HOME is not set or no directory: it was not checked for new files"
fi
mapfile -t found < <(LC_ALL=C comm -13 "$run/tree" <(tree_names))
trace "new files in the work tree" "${found[@]}"
mapfile -t found < <(find "$TMPDIR" -mindepth 1 -maxdepth 1)
trace "files in their temporary directory" "${found[@]}"
[ "$traces" -eq 0 ] || exit 1
echo "all tests passed"
