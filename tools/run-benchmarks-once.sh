#!/usr/bin/env bash
# Runs every benchmark program of a build once, briefly (CF_BENCH_SMOKE: one pass of each benchmark,
# whatever it repeats on purpose), to show that each still builds, runs and measures. Nothing is
# asserted about timing; a benchmark that ends badly or reports an error fails the run.
#   tools/run-benchmarks-once.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$build/bench/smoke"
rm -rf "$out"
mkdir -p "$out"
export CF_BENCH_SMOKE=1 CF_BENCH_SHOTS="$out"
# The benchmarks that watch the launcher on their own display run it under a window manager, as a
# desktop does, so that they find its window inside a frame.
export CF_BENCH_WINDOW_MANAGER=openbox
failed=()
ran=0
for program in "$build"/bench/bench_*; do
  name=$(basename "$program")
  # The bare window is the peer the launcher's start is measured against, not a benchmark.
  [ "$name" = bench_bare_window ] && continue
  [ -x "$program" ] || continue
  started=$SECONDS
  if "$program" --benchmark_min_time=0.01 --benchmark_out="$out/$name.json" --benchmark_out_format=json \
    >"$out/$name.log" 2>&1 && python3 tools/check_benchmark_results.py "$out/$name.json"; then
    echo "$name: ran once in $((SECONDS - started)) s"
  else
    echo "$name: FAILED (see $out/$name.log)"
    tail -20 "$out/$name.log"
    failed+=("$name")
  fi
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "no benchmark programs in $build/bench"; exit 1; }
[ ${#failed[@]} -eq 0 ] || { echo "benchmarks that failed: ${failed[*]}"; exit 1; }
echo "every benchmark ran once ($ran programs)"
