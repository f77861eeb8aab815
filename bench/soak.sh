#!/bin/bash
# The soak: ./bench/soak.sh [EDITS]  (1,000,000 by default)
# Builds bench/soak.cpp in a Release build and runs it: random edits, yanks,
# puts and deletes of large groups on a 10,000-line text under the default
# heap budget. Writes the figures to bench/results/soak.md; fails when a
# step was refused for want of memory or memory in use passed its bound.
# ./test.sh runs the same soak with a small count (ctest soak_small).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-soak -DZEB_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-soak -j "$(nproc)" --target soak >&2

edits=${1:-1000000}
commit=$(git rev-parse --short HEAD 2>/dev/null || echo "?")
git diff --quiet HEAD -- src bench 2>/dev/null || commit="$commit+changes"
output=$(build-soak/tests/soak "$edits") && status=0 || status=$?
{
    echo "# Soak: a long editing session"
    echo
    echo "$(date -u +%Y-%m-%dT%H:%M:%S), $(nproc) cores, zeb at $commit; bench/soak.sh $edits."
    echo
    echo '```'
    echo "$output"
    echo '```'
} >bench/results/soak.md
echo "$output"
exit $status
