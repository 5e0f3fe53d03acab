#!/usr/bin/env bash
# Installs what the build needs, builds every target (the launcher, the demo server, every test
# program and the benchmarks) and runs every test; runs each benchmark once; runs the README's run
# command as a new user would and checks its picture; then the sanitizer stages, each in a build of
# its own.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash tools/install-deps.sh
echo "packages: $((SECONDS - started)) s"

# The main build compiles file by file, as a developer's and the run command's build do: a file
# that misses an include fails here, where a unity batch would have lent it its neighbours'. It
# is also the cheapest such check: a unity build plus a syntax-only pass over every file costs more
# CPU than this build alone. Line tables are all a failing test's trace needs; full debug
# information would double the compile time of the template-heavy files.
started=$SECONDS
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=OFF
cmake --build build
echo "main build: $((SECONDS - started)) s"
started=$SECONDS
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900
echo "main tests: $((SECONDS - started)) s"

# Every benchmark once, briefly: it must run and report no error (nothing about its timing).
started=$SECONDS
bash tools/run-benchmarks-once.sh build
echo "benchmarks once: $((SECONDS - started)) s"

# The README's run command as a new user runs it, without a display (it reuses the main build),
# and its picture must show the launcher's window with the program list.
started=$SECONDS
env -u DISPLAY -u WAYLAND_DISPLAY bash tools/run-demo.sh
python3 tests/e2e/check_demo_screen.py build/demo/screen.png
echo "run command: $((SECONDS - started)) s"

# The sanitizer builds are unity builds: the files of a library or test program are compiled in
# batches, so that the headers and templates they share are compiled once per batch (it more than
# halves their CPU time); the main build has already compiled every file on its own.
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
