#!/usr/bin/env bash
# Builds and runs the benchmarks (Release) and prints the summary table.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh --target quilven_benchmarks
build/benchmarks/quilven_benchmarks --benchmark_min_time=1 "$@"
