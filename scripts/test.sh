#!/usr/bin/env bash
# Installs what is missing, builds the sanitised test flavour and runs every test; then runs
# them once more optimised, the build users get (optimised-only paths such as pooled
# allocation are otherwise untested). RELEASE_TESTS=0 skips the second run. Last, every fuzz
# target of fuzz/ runs FUZZ_SECONDS (default 20) over its corpus; FUZZ_SECONDS=0 skips that. The
# reproducers of fuzz/regressions/ run in both test runs as plain tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${BUILD_DIR:-build/test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" "$@"

if [ "${RELEASE_TESTS:-1}" != 0 ]; then
  release=${build}-release
  cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$release" -j "$jobs"
  ctest --test-dir "$release" --output-on-failure --timeout 300 -j "$jobs" "$@"
fi

if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
fi
