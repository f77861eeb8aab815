#!/bin/bash
# Draw doc/screenshot.svg, the README's picture, afresh from the editor built
# from this tree, and name the commit it shows in it: tools/screenshot.sh
set -e
cd "$(dirname "$0")/.."
. tools/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_dir build -DZEB_TESTS=ON

commit=$(git rev-parse --short HEAD 2>/dev/null || echo "?")
git diff --quiet HEAD -- src 2>/dev/null || commit="$commit+changes"
ZEB_UPDATE_SCREENSHOT=1 ZEB_SCREENSHOT_COMMIT="$commit" build/tests/e2e_tests \
    --gtest_filter=docs_e2e.screenshot_in_doc_matches_the_editor >/dev/null
echo "doc/screenshot.svg: zeb at commit $commit" >&2
