#!/usr/bin/env bash
# Builds the libraries, the plug-ins and the sample host command vorn in
# release mode (in build/), then runs vorn. The plug-ins ship no samples yet,
# so it shows vorn's usage; the samples' runs come here as they are added.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
echo "No plug-in ships samples yet: here is how to run one with the sample host command."
build/tools/vorn --help
