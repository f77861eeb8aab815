#!/bin/bash
# Build zeb if needed and start it: ./zeb.sh [FILE]
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}"
build_dir build -DZEB_TESTS=OFF
cd "$OLDPWD"
exec "$here/build/zeb" "$@"
