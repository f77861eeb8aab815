#!/bin/bash
# tests/scripts/skipped_tests.sh JUNIT...: from ctest's JUnit reports
# (ctest --output-junit), one line "TEST: REASON" for every test that did not
# run. The reason is what the test said when it skipped (the text after
# gtest's "Skipped" line, without the trace of where), else ctest's own word.
set -u
exec awk '
function unescape(text) {
    gsub(/&quot;/, "\"", text)
    gsub(/&apos;/, "\047", text)
    gsub(/&lt;/, "<", text)
    gsub(/&gt;/, ">", text)
    gsub(/&amp;/, "\\&", text)
    return text
}
function attribute(line, key,    rest) {
    if (!match(line, key "=\"[^\"]*\"")) return ""
    rest = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
    return unescape(rest)
}
/<testcase / {
    name = attribute($0, "name")
    not_run = $0 ~ /status="notrun"/
    reason = ""
    said = ""
    in_reason = 0
}
not_run && /<skipped / { said = attribute($0, "message") }
not_run && /: Skipped$/ { in_reason = 1; next }
not_run && in_reason {
    if ($0 ~ /^\[  SKIPPED \]/ || $0 ~ /^Google Test trace:/) in_reason = 0
    else if ($0 != "") reason = reason (reason == "" ? "" : " ") unescape($0)
}
/<\/testcase>/ && not_run {
    print name ": " (reason != "" ? reason : said != "" ? said : "no reason given")
    not_run = 0
}
' "$@"
