#!/usr/bin/env bash
# Builds in release mode, runs the benchmarks and prints every figure as a
# ratio against its floor or peer measured in the same run, with its goal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
./scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVELM_BUILD_MANAGER=OFF

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Repetitions run interleaved in random order: a figure and its floor are
# measured across the same stretch of time on a shared machine.
./build-release/bench/velm_bench --benchmark_repetitions="${VELM_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$out/bench.json"
./build-release/bench/velm_token_memory > "$out/memory.txt"
python3 "$top/scripts/bench_report.py" "$out/bench.json" "$out/memory.txt"
