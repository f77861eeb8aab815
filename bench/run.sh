#!/bin/bash
# Benchmark zeb against peer editors:
#   ./bench/run.sh [--runs N] [--no-instructions] [--no-per-key] [--kinds a,b] [--only a,b]
# Installs the peers that are missing (Debian packages), builds zeb, makes
# the data and writes bench/results/results.{md,json}. Not part of ./test.sh.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/setup.sh
PEERS=(vim nano mg ne joe kakoune)
ensure_packages "${BUILD_PACKAGES[@]}" python3 valgrind strace "${PEERS[@]}"

build_dir build-bench-release -DZEB_TESTS=OFF

work=$(mktemp -d -t zeb-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -o "$work/launch" bench/launch.c
cc -O2 -Wall -Wextra -o "$work/read_floor" bench/read_floor.c
cc -O2 -Wall -Wextra -o "$work/key_echo" bench/key_echo.c
python3 bench/make_data.py "$work/big.sjis" "$work/big.utf8" 32767

commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo "?")
git -C "$here" diff --quiet HEAD -- src 2>/dev/null || commit="$commit+changes"
python3 bench/ptybench.py --zeb "$here/build-bench-release/zeb" --launcher "$work/launch" \
    --read-floor "$work/read_floor" --key-echo "$work/key_echo" \
    --data "$work" --out bench/results --commit "$commit" "$@"
