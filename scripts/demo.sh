#!/usr/bin/env bash
# Installs what is missing, builds the optimised flavour and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

echo "Built:"
find "$build" -maxdepth 3 -type f \( -name '*.a' -o -perm -u+x \) ! -name '*.sh' \
  ! -path '*/CMakeFiles/*' | sort | sed 's/^/  /'
