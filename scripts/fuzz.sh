#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, in build/fuzz) and runs one or all of them:
#   scripts/fuzz.sh [target|all] [seconds]     (default: all, 20 seconds each)
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what it finds in
# build/fuzz/corpus/<target>/; a crash, leak, timeout or sanitizer report leaves its input in
# build/fuzz/artifacts/<target>/ and makes the script fail. One line per target at the end:
# inputs run, inputs per second and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-20}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=(pdb xml rnaml rnamlmol database setcache binrecords script ct childstream pairlist
  corresp cladonlist checkpoint serverreplies)
if [ "$target" != all ]; then
  if [[ ! " ${targets[*]} " =~ " $target " ]]; then
    echo "fuzz.sh: no target $target (targets: ${targets[*]})" >&2
    exit 64
  fi
  targets=("$target")
fi

TESSEL_FUZZ=1 scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF > /dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
# One target: runs it, then prints its figures to <log>.line; fails when the fuzzer did.
run_target() {
  local t=$1
  local found=$build/corpus/$t artifacts=$build/artifacts/$t log=$build/logs/$t.log
  mkdir -p "$found" "$artifacts" "$(dirname "$log")"
  local status=0
  # Output of the readers themselves goes nowhere; the fuzzer's own goes to the log.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$found" "fuzz/corpus/$t" > "$log" 2>&1 || status=1
  local execs rate cov features
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-11s %10s execs %7s/s  cov %6s  ft %6s\n' "$t" "${execs:-?}" "${rate:-?}" \
    "${cov:-?}" "${features:-?}" > "$log.line"
  return $status
}

# The targets run side by side, at most FUZZ_JOBS at once (default: half the processors).
jobs=${FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
echo "== ${#targets[@]} fuzz targets for $seconds s each, $jobs at a time"
declare -A pids=()
failed=0
wait_one() {
  local t
  for t in "${!pids[@]}"; do
    if ! kill -0 "${pids[$t]}" 2>/dev/null; then
      if ! wait "${pids[$t]}"; then
        failed=1
        echo "fuzz_$t FAILED: see $build/logs/$t.log and $build/artifacts/$t/" >&2
        tail -n 40 "$build/logs/$t.log" >&2
      fi
      unset "pids[$t]"
      return
    fi
  done
  sleep 1
}
for t in "${targets[@]}"; do
  while [ "${#pids[@]}" -ge "$jobs" ]; do wait_one; done
  run_target "$t" &
  pids[$t]=$!
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done
for t in "${targets[@]}"; do cat "$build/logs/$t.log.line"; done
exit "$failed"
