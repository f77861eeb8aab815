#!/bin/bash
# Run the benchmark (bench/run.sh, about a quarter of an hour) and write its
# figures, with the commit they measured, into the README's "Speed" section:
# tools/benchmark.sh [the options of bench/run.sh]
set -e
cd "$(dirname "$0")/.."
bench/run.sh "$@"
python3 tools/readme_speed.py
