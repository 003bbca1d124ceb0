#!/usr/bin/env bash
# Builds the host's checked-write tests and the plug-ins they load with
# ThreadSanitizer in build-tsan/ and runs them: one tree printed and written
# on several threads at once, and trees that share worker information.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVORN_TSAN=ON -DVORN_TESTS=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target host_write_tests
cd build-tsan
ctest --output-on-failure -R '^host_write_tests$'
