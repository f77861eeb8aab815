#!/bin/bash
# The history's cost: ./bench/history.sh [BASE]  (BASE: a revision without
# the history; by default where this branch left main)
# Builds bench/history.cpp against this tree and against BASE (both Release,
# as ./zeb.sh builds), runs both, and writes bench/results/history.md:
# instructions per typed key before and after, bytes of history per typed
# key, and the time of d 10000 beside its undo and redo.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" valgrind
base=${1:-$(git merge-base HEAD main)}
work=build-bench-history
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

# build_bench SOURCE_TREE BUILD_DIR: the bench program linked to the tree's
# libraries.
build_bench() {
    cmake -S bench/history_bench -B "$2" -DZEB_TREE="$(cd "$1" && pwd)" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$2" -j "$jobs" --target history_bench >&2
}

mkdir -p "$work"
rm -rf "$work/base-src"
mkdir -p "$work/base-src"
git archive "$base" | tar -x -C "$work/base-src"
build_bench "$work/base-src" "$work/base"
build_bench . "$work/this"

# instructions PROGRAM MODE: what callgrind counts for one run.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# figures DIR: the instructions per typed key (the letters' share of the
# typing run), the bytes of history, the times of d 10000.
figures() {
    local dir=$1 typing moves
    typing=$(instructions "$dir/history_bench" typing)
    moves=$(instructions "$dir/history_bench" moves)
    echo "instructions per typed key: $(( (typing - moves) / (200 * 70) ))"
    "$dir/history_bench" typing
    "$dir/history_bench" delete
}

commit=$(git rev-parse --short HEAD 2>/dev/null || echo "?")
git diff --quiet HEAD -- src bench 2>/dev/null || commit="$commit+changes"
base_commit=$(git rev-parse --short "$base")
before=$(figures "$work/base")
after=$(figures "$work/this")
{
    echo "# The history's cost"
    echo
    echo "$(date -u +%Y-%m-%dT%H:%M:%S), $(nproc) cores; bench/history.sh $base_commit."
    echo
    echo "Before, zeb at $base_commit (no history):"
    echo
    echo '```'
    echo "$before"
    echo '```'
    echo
    echo "After, zeb at $commit:"
    echo
    echo '```'
    echo "$after"
    echo '```'
} >bench/results/history.md
cat bench/results/history.md
