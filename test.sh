#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in parallel under a virtual
# display. Extra arguments go to ctest (for example: ./test.sh -R Provider); without them the
# tests that depend on the date also run at shifted clocks (scripts/shifted-clock-check.sh).
# KSV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in build/asan.
set -euo pipefail
cd "$(dirname "$0")"
# Paths inside the checkout reach ccache as relative ones, so a clone in another folder (a fresh
# CI checkout) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
scripts/install-deps.sh --tests

jobs=$(nproc)
if [ "${KSV_SANITIZE:-0}" = 1 ]; then
  dir=build/asan
  extra=(-DKSV_SANITIZE=ON -DKSV_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  # A clean build is what CI pays for: sources compiled in batches (one parse of the shared
  # headers per batch) and without debug information. The benchmarks are no test: each is a
  # program of its own with its own main (a tenth of the build's time on 2 cores), built by the
  # default configuration (KSV_BUILD_BENCH=ON) that bench/ and the performance figures use.
  dir=build/ci
  extra=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=12 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DKSV_BUILD_BENCH=OFF)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
# One virtual display for all tests; tests that need a window manager of their own start it.
# -noreset: the server would otherwise reset whenever its last client leaves, and a screen test
# that connects during the reset fails with "these tests need a display".
display=(xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset")
# The screen tests share one display: a popup that loses its grab to a neighbour's window fails a
# test that passes alone, so a failed test runs once more; failing twice is a failure (the first
# failure stays in the log).
# A scenario spends most of its time waiting for the program (a seventh of a core on average), so
# a few run beside the unit tests rather than taking a core each: the unit tests take the "cpus"
# (one per core), the scenarios the "desktops" (tests/CMakeLists.txt, tests/e2e/CMakeLists.txt).
desktops=$(( jobs / 2 + 2 ))
printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}],"desktops":[{"id":"0","slots":%d}]}]}\n' \
  "$jobs" "$desktops" >"$dir/ctest-resources.json"
"${display[@]}" ctest --test-dir "$dir" -j "$(( jobs + desktops ))" --resource-spec-file "$PWD/$dir/ctest-resources.json" \
  --output-on-failure --timeout 300 --repeat until-pass:2 "$@"
# The whole suite (no ctest arguments) also runs its date-sensitive tests again with the clock
# moved to 00:30 and 05:59, on 29 February and on a DST change day; KSV_SHIFTED_CHECK=0 skips it.
if [ $# -eq 0 ] && [ "${KSV_SHIFTED_CHECK:-1}" != 0 ]; then
  "${display[@]}" scripts/shifted-clock-check.sh "$dir" "$jobs"
fi
