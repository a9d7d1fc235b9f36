#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a normal build,
# once more (all but the real-time ones and the main window's) under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Line tables are all the debug information a failure's stack needs: -g1 compiles faster.
# Both trees compile their sources in batches (unity builds): most of a clean build's time is
# each file parsing Qt's and GoogleTest's headers again, and a batch parses them once. A
# developer's tree keeps a unit a file, for quick rebuilds; the header check keeps a header a unit.
bash scripts/build.sh build -DTAVELO_BUILD_TESTS=ON -DTAVELO_BUILD_BENCH=ON -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/build.sh build-asan -DTAVELO_SANITIZE=ON -DTAVELO_BUILD_BENCH=OFF -DTAVELO_CHECK_HEADERS=OFF -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The real-time tests are left out there (the sanitizers slow a pass below real time), and the
# main window's (see tests/CMakeLists.txt).
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE unsanitized
