#!/usr/bin/env bash
# Builds and runs the benchmarks (Release) and prints the summary table.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh --target quilven_benchmarks quilven_render_benchmarks
# The editor benchmarks need a display; a virtual one serves.
bash scripts/with-display.sh build/benchmarks/quilven_benchmarks --benchmark_min_time=0.5 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@"
# The render tool: batches on one and two workers, and what loudness measurement costs.
build/benchmarks/quilven_render_benchmarks --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
