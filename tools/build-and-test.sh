#!/usr/bin/env bash
# Installs what the build needs, builds the launcher, the demo server and every test program and
# runs every test; then the sanitizer stages, each in a build of its own. The benchmarks are not
# built here: `cmake --build build` builds them too.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash tools/install-deps.sh
echo "packages: $((SECONDS - started)) s"

# Each build is a unity build: the files of a library or test program are compiled in batches,
# so that the headers and the templates they share are compiled once per batch, not once per file
# (it more than halves the CPU time of each build). Line tables are all a failing test's trace
# needs; full debug information would double the compile time of the template-heavy files.
started=$SECONDS
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON
cmake --build build --target all_tests
echo "main build: $((SECONDS - started)) s"
started=$SECONDS
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900
echo "main tests: $((SECONDS - started)) s"

# Runs one sanitizer stage: builds its test programs and runs the tests labelled "sanitizer".
sanitizer_stage() {
  local sanitizer=$1 started=$SECONDS
  cmake -S . -B "build-$sanitizer" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCF_SANITIZE=$sanitizer" \
    -DCMAKE_UNITY_BUILD=ON
  cmake --build "build-$sanitizer" --target sanitizer_tests
  echo "sanitizer stage $sanitizer, build: $((SECONDS - started)) s"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "build-$sanitizer" -L sanitizer --output-on-failure -j "$(nproc)" \
    --timeout 1800
  echo "sanitizer stage $sanitizer: $((SECONDS - started)) s"
}

# The parsers' and streams' tests under AddressSanitizer with UBSan (undefined behaviour ends the test).
sanitizer_stage address
# Every test program that starts threads under ThreadSanitizer.
sanitizer_stage thread
