#!/bin/bash
# Build zeb if needed and start it: ./zeb.sh [FILE]
# Says nothing when build/zeb is up to date; the build's progress shows only
# when something is compiled. Without the rights to install a missing
# package, an up-to-date build/zeb is started all the same.
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
. tools/setup.sh

# build/zeb exists and no file it is built from is newer.
zeb_up_to_date() {
    [ -x build/zeb ] &&
        [ -z "$(find CMakeLists.txt src -newer build/zeb -print -quit 2>/dev/null)" ]
}

start_zeb() {
    cd "$OLDPWD"
    exec "$here/build/zeb" "$@"
}

if [ -n "$(missing_packages "${BUILD_PACKAGES[@]}")" ] && [ "$(id -u)" -ne 0 ] &&
    zeb_up_to_date; then
    start_zeb "$@"
fi
ensure_packages "${BUILD_PACKAGES[@]}"

# Configured once; later runs keep the build type and options found there
# (./test.sh builds its tests in the same directory).
if [ ! -f build/CMakeFiles/cmake.check_cache ]; then
    cmake -S . -B build -DZEB_TESTS=OFF >/dev/null
fi
# Progress lines of the targets that were already built, and cmake's own
# status lines, are dropped; compiler output and errors are kept.
set +e
cmake --build build --target zeb -j "$(nproc)" 2>&1 |
    sed -E '/^\[ *[0-9]+%\] Built target /d; /^-- /d' >&2
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || exit "$status"
start_zeb "$@"
