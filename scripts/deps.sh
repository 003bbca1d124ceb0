#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when any is missing.
#
#   bash scripts/deps.sh [--bench] [--fuzz] [PACKAGE...]
#
# --bench adds Google Benchmark (libbenchmark-dev), for -DVORN_BENCH=ON;
# --fuzz adds clang with its runtime libraries (clang, libclang-rt-14-dev),
# for -DVORN_FUZZ=ON; other arguments are further packages.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libxerces-c-dev libicu-dev)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(libbenchmark-dev) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    -*) echo "deps.sh: unknown option $arg" >&2; exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  # Only a package installed in full counts (not one removed with its
  # configuration left behind).
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
