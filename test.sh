#!/bin/bash
# Install what is missing, build, and run every test; non-zero on any failure.
set -e
cd "$(dirname "$0")"
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
build_dir build -DZEB_TESTS=ON
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
build_dir build-asan -DZEB_TESTS=ON -DZEB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -L unit --timeout 300)
# Each fuzz target for a short while, where clang is there to build them.
if command -v clang++ >/dev/null; then
    fuzz/run.sh 30
fi
echo "all tests passed"
