#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
# Paths inside the checkout reach ccache as relative ones, so a clone in another folder (a fresh
# CI checkout) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
scripts/install-deps.sh
dir=build/release
cores=$(nproc)
if [ ! -x "$dir/out/bin/kestrova" ]; then
  # About 20 core-minutes of compiling when nothing is cached (a first start on 2 cores took
  # 10 minutes; less with a warm compiler cache); later starts rebuild only what changed.
  minutes=$(( (20 + cores - 1) / cores ))
  echo "First start: compiling the whole program once, roughly $minutes minutes on $cores cores; later starts only rebuild what changed."
fi
# The quick build: sources compiled in batches (the shared headers parsed once per batch), no
# debug information, light optimisation; no tests or benchmarks.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=12 -DKSV_BUILD_TESTS=OFF -DKSV_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$cores"
exec "$dir/out/bin/kestrova" "$@"
