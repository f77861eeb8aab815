#!/bin/bash
# fuzz/run.sh SECONDS: build the fuzz targets with clang into build-fuzz and
# run each of them for SECONDS seconds (default 30), one after another.
# The corpus grows in build-fuzz/corpus/TARGET (seeded from fuzz/corpus/TARGET);
# an input that fails is kept in build-fuzz/artifacts/ and the script fails.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-30}
. tools/setup.sh

if ! command -v clang++ >/dev/null; then
    echo "fuzz/run.sh: clang++ is not installed; nothing fuzzed" >&2
    exit 1
fi
# libFuzzer's runtime comes in the compiler-rt package of the installed clang.
clang_major=$(clang++ -dumpversion | cut -d. -f1)
ensure_packages "${BUILD_PACKAGES[@]}" "libclang-rt-${clang_major}-dev"

build_dir build-fuzz -DZEB_FUZZ=ON -DZEB_TESTS=OFF -DZEB_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo

status=0
# The artifact prefix is absolute: the key_loop and editing targets run each
# input in a scratch directory of their own (what a fuzzed command writes
# lands there), and a sanitizer's report comes from inside such a run.
mkdir -p build-fuzz/artifacts
for target in read_file editing key_loop history; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    log=build-fuzz/$target.log
    echo "fuzzing $target for ${seconds}s" >&2
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$PWD/build-fuzz/artifacts/${target}-" "$corpus" "fuzz/corpus/$target" \
        >"$log" 2>&1; then
        echo "fuzz/run.sh: $target failed; see $log and build-fuzz/artifacts/" >&2
        grep -E "zeb fuzz:|ERROR:|runtime error" "$log" | head -5 >&2
        status=1
    fi
    grep -E "^stat::number_of_executed_units" "$log" | sed "s/^/$target: /" >&2 || true
done
# The screen-truth fuzzer runs in the test build (it needs the strict
# terminal model of the tests): random keys for as many seconds.
# Each run starts from a seed of its own, so that runs add up.
seed=$(( $(date +%s) % 100000 * 100 ))
echo "fuzzing the screen's truth for ${seconds}s from seed $seed" >&2
if build_dir build -DZEB_TESTS=ON &&
    ! ZEB_SCREEN_FUZZ_SECONDS="$seconds" ZEB_SCREEN_FUZZ_SEED="$seed" build/tests/unit_control_tests \
        --gtest_filter='screen_truth_fuzz.random*' >build/screen_truth_fuzz.log 2>&1; then
    echo "fuzz/run.sh: the screen-truth fuzzer failed; see build/screen_truth_fuzz.log" >&2
    status=1
fi
grep -E "keys per second" build/screen_truth_fuzz.log >&2 || true
exit $status
