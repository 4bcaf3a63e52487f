#!/usr/bin/env bash
# Runs the benchmarks of a release build against the reference tools: bench/run.sh <release build dir>
# (see bench/bench.py for the environment variables that pick measures and sizes)
set -euo pipefail
build=${1:?usage: bench/run.sh <release build dir>}
exec python3 "$(dirname "$0")/bench.py" "$build"
