#!/usr/bin/env bash
# `make fuzz`: installs clang 16 with its libFuzzer and sanitizer runtimes when missing, builds the
# fuzz targets of tests/fuzz into build-fuzz/, and runs each for FUZZ_SECONDS (default 60), up to
# FUZZ_JOBS (default: the number of processors) at once. New inputs collect in
# build-fuzz/corpus/<target>/, crashing ones in build-fuzz/artifacts/<target>/, each run's output
# in build-fuzz/logs/<target>.log. FUZZ_TARGETS (space-separated names) runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)}
BUILD=build-fuzz

scripts/install-deps.sh --fuzz

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 -DTESSARO_FUZZ=ON
fi
cmake --build "$BUILD" -j "${JOBS:-$FUZZ_JOBS}"

export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; its flags by the kind of its input, its dictionary when tests/fuzz has one.
run_target() {
  local name=$1 kind=$2 flags=()
  mkdir -p "$BUILD/corpus/$name" "$BUILD/artifacts/$name" "$BUILD/logs" "tests/fuzz/corpus/$name"
  flags=(-max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10
         -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name/")
  [ "$kind" = text ] && flags+=(-max_len=65536)
  local dict="tests/fuzz/dict/${name%%_*}.dict"
  [ -f "$dict" ] && flags+=(-dict="$dict")
  if "$BUILD/fuzz/fuzz_$name" "${flags[@]}" "$BUILD/corpus/$name" "tests/fuzz/corpus/$name" \
      >"$BUILD/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(summary "$name")"
  else
    echo "fuzz: $name FAILED: see $BUILD/logs/$name.log; the input is in $BUILD/artifacts/$name/" \
         "(keep it in tests/fuzz/regressions/$name/ once mended)"
    return 1
  fi
}

# executions, exec/s, corpus size and coverage from the end of a target's log.
summary() {
  local log="$BUILD/logs/$1.log"
  local runs rate corpus cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "${runs:-?} executions, ${rate:-?} exec/s, corpus ${corpus:-?}, cov ${cov:-?}"
}

selected=()
while read -r name kind; do
  if [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" $name "* ]]; then selected+=("$name $kind"); fi
done <"$BUILD/fuzz/targets.txt"

failed=0
running=0
for entry in "${selected[@]}"; do
  if [ "$running" -ge "$FUZZ_JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target $entry &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
