#!/bin/bash
# Install what is missing, build, and run every test; non-zero on any failure.
# Every build here treats warnings as errors (ZEB_WERROR); a plain build warns.
set -e
cd "$(dirname "$0")"
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# Every #include in src/ keeps to the order of the layers.
tools/check_includes.sh

jobs=$(nproc)
build_dir build -DZEB_TESTS=ON -DZEB_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
build_dir build-asan -DZEB_TESTS=ON -DZEB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZEB_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -L unit --timeout 300)

# The build types a distribution or a user picks build without a warning too
# (the program only: the tests ran above).
build_dir build-release -DZEB_TESTS=OFF -DZEB_WERROR=ON -DCMAKE_BUILD_TYPE=Release
build_dir build-minsizerel -DZEB_TESTS=OFF -DZEB_WERROR=ON -DCMAKE_BUILD_TYPE=MinSizeRel
# The Debian package of the Release build, unpacked and run.
tests/scripts/package_test.sh build-release
# ./zeb.sh on a copy of the sources, so that build/ stays as it is.
tests/scripts/zeb_sh_test.sh

# Each fuzz target for a short while, where clang is there to build them.
if command -v clang++ >/dev/null; then
    fuzz/run.sh 30
fi
echo "all tests passed"
