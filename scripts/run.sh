#!/usr/bin/env bash
# Builds the libraries, the plug-ins and the sample host command vorn in
# release mode (in build/), then runs vorn parse on the shipped samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
# The shipped Lumo samples, each parsed with its sample dictionary.
for sample in samples/lumo/*.edi; do
  echo "== vorn parse $sample"
  build/tools/vorn parse --plugin build/lumo/liblumoworker.so --dictionary build/samples/lumo/orders.dict \
    --message ORDERS "$sample"
done
# The shipped Quill sample: a customer file in EBCDIC, parsed with its sample
# dictionaries (the Quill tables and the logical dictionary that names them).
echo "== vorn parse samples/quill/customers.dat"
build/tools/vorn parse --plugin build/quill/libquillworker.so --dictionary build/samples/quill/customers.dict \
  --logical build/samples/quill/customers.logical --message CustomerFile samples/quill/customers.dat
