#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test; then the sanitizer
# stages, each in a build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900

# Runs one sanitizer stage: builds its test programs and runs the tests labelled "sanitizer".
sanitizer_stage() {
  local sanitizer=$1 started=$SECONDS
  cmake -S . -B "build-$sanitizer" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCF_SANITIZE=$sanitizer"
  cmake --build "build-$sanitizer" --target sanitizer_tests
  QT_QPA_PLATFORM=offscreen ctest --test-dir "build-$sanitizer" -L sanitizer --output-on-failure -j "$(nproc)" \
    --timeout 1800
  echo "sanitizer stage $sanitizer: $((SECONDS - started)) s"
}

# The parsers' and streams' tests under AddressSanitizer with UBSan (undefined behaviour ends the test).
sanitizer_stage address
# Every test program that starts threads under ThreadSanitizer.
sanitizer_stage thread
