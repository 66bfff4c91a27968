#!/usr/bin/env bash
# Sets up the machine, builds the tests once, under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and runs every test there. Ends
# with the time of each stage and the ten slowest tests.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=$top/build-asan
jobs=$(nproc)
junit=$build/Testing/test-times.xml

stages=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stages+=("$(printf '%-12s %5d s' "$name" $((SECONDS - start)))")
}

report() {
  local rc=$?
  echo
  echo "Stage times:"
  local line
  for line in "${stages[@]}"; do echo "  $line"; done
  if [ -f "$junit" ]; then
    echo "Slowest tests:"
    python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
times = sorted(((float(c.get("time", 0)), c.get("name")) for c in cases), reverse=True)
for seconds, name in times[:10]:
    print(f"  {seconds:8.2f} s  {name}")
PY
  fi
  exit "$rc"
}
trap report EXIT

configure() {
  # Compiler-cache hits across clones in other folders.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
  # A new compiler warning fails the build here, and so in CI (KORVALIN_WERROR=OFF
  # lets a compiler newer than the project's build anyway).
  cmake -S "$top" -B "$build" -DKORVALIN_SANITIZE=ON -DKORVALIN_TESTS=ON \
        -DKORVALIN_WERROR="${KORVALIN_WERROR:-ON}" >/dev/null
}

# CTest starts the slowest tests first once it knows their times: a new
# tree takes them from the last run's, kept beside the data cache.
data_cache=${KORVALIN_DATA_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/korvalin-data}
costs=$build/Testing/Temporary/CTestCostData.txt
kept_costs=${data_cache:+$data_cache/test-times.txt}

# One CTest test per GoogleTest suite; then every case the test programs
# list must have run.
run_tests() {
  rm -f "$junit"
  rm -rf "$build/Testing/cases"
  if [ -n "$kept_costs" ] && [ -f "$kept_costs" ] && [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")" && cp "$kept_costs" "$costs"
  fi
  local rc=0
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j "$jobs" --output-junit "$junit") || rc=$?
  if [ -n "$kept_costs" ] && [ -f "$costs" ]; then
    mkdir -p "$data_cache" && cp "$costs" "$kept_costs.$$" && mv "$kept_costs.$$" "$kept_costs"
  fi
  [ "$rc" -eq 0 ] || return "$rc"
  python3 "$top/scripts/test_cases.py" "$build"
}

stage set-up "$top/scripts/packages.sh"
stage configure configure
# The trainer, the libraries it uses and what it makes (filters, seed glyph
# base, music font), then the program and the test programs.
stage "data tree" cmake --build "$build" -j "$jobs" --target korvalin_data
stage build cmake --build "$build" -j "$jobs"
stage tests run_tests
