#!/usr/bin/env bash
# Kills velm-tokend with SIGKILL at random moments, 1,000 times by default,
# while a client sends changing commands, and checks after every restart
# that the token holds every change it acknowledged.
#   crash-test.sh [BUILD_DIR] [KILLS]     (defaults: build, 1000)
# VELM_CRASH_SEED=N repeats a run (the seed is printed when a run fails).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
kills=${2:-1000}
case $build in /*) ;; *) build=$top/$build ;; esac
program=$build/tests/fault_tests
if [[ ! -x $program ]]; then
  echo "crash-test: $program not found; build first (scripts/build.sh ${1:-build})" >&2
  exit 2
fi
echo "crash-test: $kills kills against $build"
if VELM_CRASH_KILLS=$kills "$program" --gtest_filter='CrashConsistencyTest.*' --gtest_brief=1; then
  echo "crash-test: PASSED ($kills kills)"
else
  echo "crash-test: FAILED" >&2
  exit 1
fi
