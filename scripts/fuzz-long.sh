#!/usr/bin/env bash
# Runs fuzz targets long under AddressSanitizer and UndefinedBehaviorSanitizer
# and reports, per target, the executions, their rate and any findings.
#
#   fuzz-long.sh [-b BUILD_DIR] [-r RUNS] [-t SECONDS] [-j JOBS] [TARGET...]
#
# BUILD_DIR is a clang build made with -DVELM_SANITIZE=ON -DVELM_FUZZ=ON
# (default build-asan). RUNS is the number of inputs per target (default
# 10000000); SECONDS, when given, ends each target's run after that time
# even if it has not reached RUNS. JOBS targets run at the same time
# (default 1). Without TARGET names every target of fuzz/corpus runs.
#
# Each target runs on a copy of its binary and a working corpus (its seeds,
# and what earlier runs found) under BUILD_DIR/fuzz-long/TARGET/, so that
# rebuilding or editing the seeds does not disturb a run; its log and any
# crash, leak, timeout, out-of-memory or slow input land there too. The
# script exits non-zero when a target had a finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=build-asan
runs=10000000
seconds_limit=0
jobs=1
while getopts "b:r:t:j:" option; do
  case $option in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    t) seconds_limit=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $build in /*) ;; *) build=$top/$build ;; esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# Runs one target to the end and writes its summary line to DIR/summary.
run_target() {
  local name=$1 dir=$build/fuzz-long/$1
  rm -rf "$dir/artifacts" "$dir/log" "$dir/summary"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "$build/fuzz/$name" "$dir/$name"
  cp "$top/fuzz/corpus/$name"/* "$dir/corpus/"
  local start=$SECONDS status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/$name" -runs="$runs" -max_total_time="$seconds_limit" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" > "$dir/log" 2>&1 || status=$?
  local seconds=$((SECONDS - start))
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$dir/log" | tail -1)
  [ -n "$executions" ] || executions=0
  local findings
  findings=$(find "$dir/artifacts" -type f | wc -l)
  findings=$((findings + $(grep -c -E "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$dir/log" || true)))
  [ "$status" -eq 0 ] || [ "$findings" -gt 0 ] || findings=1
  printf '%-22s %12s executions %8s s %8s exec/s  findings: %s\n' "$name" "$executions" "$seconds" \
    "$((executions / (seconds > 0 ? seconds : 1)))" "$findings" > "$dir/summary"
  cat "$dir/summary"
  if [ "$findings" -gt 0 ]; then
    grep -E "ERROR:|runtime error:|SUMMARY:" "$dir/log" | head -5 || true
    ls "$dir/artifacts"
  fi
}

echo "== fuzzing ${targets[*]}: $runs runs each (time limit: ${seconds_limit}s, 0 for none), $jobs at a time, logs in $build/fuzz-long/"
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$name" ]; then
    echo "no fuzz target $build/fuzz/$name (build with -DVELM_SANITIZE=ON -DVELM_FUZZ=ON)" >&2
    exit 2
  fi
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

echo "== summary"
failed=0
for name in "${targets[@]}"; do
  cat "$build/fuzz-long/$name/summary"
  grep -q "findings: 0$" "$build/fuzz-long/$name/summary" || failed=1
done
exit $failed
