#!/usr/bin/env bash
# Builds the libraries, the plug-ins and the sample host command vorn in
# release mode (in build/), then runs vorn parse on the shipped samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
# A round trip whose difference a writer rule makes: vorn roundtrip reports
# the first byte that differs (then the bytes around it) and exits with 1;
# when the report's first line is the one the rule gives, a line says so.
# Any other answer (another offset, a failure) stops the script.
expected_roundtrip() {
  local report=$1 rule=$2 got status=0
  shift 2
  got=$(build/tools/vorn roundtrip "$@") || status=$?
  echo "$got"
  if [ "$status" -eq 1 ] && [ "${got%%$'\n'*}" = "$report" ]; then
    echo "(expected: $rule)"
  else
    echo "unexpected: the round trip should report \"$report\"" >&2
    exit 1
  fi
}
# The shipped Lumo samples, each parsed with its sample dictionary: the
# ORDERS messages, then one message each of EDIFACT, X12 and HL7 with the
# specific and the generic dictionary of its standard.
D=build/samples/lumo
parse() { echo "== vorn parse --message $2 $3"; build/tools/vorn parse --plugin build/lumo/liblumoworker.so --dictionary "$D/$1" --message "$2" "$3"; }
for sample in samples/lumo/orders*.edi; do parse orders.dict ORDERS "$sample"; done
parse invoic.dict INVOIC samples/lumo/invoic1.edi
parse edifact.dict EDIFACT samples/lumo/invoic2.edi
parse x12-850.dict PO850 samples/lumo/po850-1.x12
parse x12.dict X12 samples/lumo/po850-2.x12
parse hl7-adt.dict ADT_A01 samples/lumo/adt1.hl7
parse hl7.dict HL7 samples/lumo/adt2.hl7
# One file of each line-break form of each standard (EDIFACT and X12: none,
# LF or CR LF after each segment terminator; HL7: segments ended by CR, LF
# or CR LF) through the generic set that writes that form: each comes back
# byte for byte (vorn roundtrip exits 0 with "identical"). The forms no
# shipped sample comes in are made in build/ from a sample of another form:
# LF by dropping the CRs of CR LF, CR LF by putting a CR before each LF.
tr -d '\r' < samples/lumo/ediinterchanges.edi > build/ediinterchanges-lf.edi
sed 's/$/\r/' samples/lumo/x12interchanges.x12 > build/x12interchanges-crlf.x12
tr -d '\r' < samples/lumo/hl7batch.hl7 > build/hl7batch-lf.hl7
for case in samples/lumo/invoic1.edi:edifact.dict:EDIFACT \
            build/ediinterchanges-lf.edi:edifact-lf.dict:EDIFACT \
            samples/lumo/ediinterchanges.edi:edifact-crlf.dict:EDIFACT \
            samples/lumo/po850-1.x12:x12.dict:X12 \
            samples/lumo/x12interchanges.x12:x12-lf.dict:X12 \
            build/x12interchanges-crlf.x12:x12-crlf.dict:X12 \
            samples/lumo/adt1.hl7:hl7.dict:HL7 \
            build/hl7batch-lf.hl7:hl7-lf.dict:HL7 \
            samples/lumo/hl7batch.hl7:hl7-crlf.dict:HL7; do
  IFS=: read -r file dict message <<< "$case"
  echo "== vorn roundtrip --dictionary $dict $file"
  build/tools/vorn roundtrip --plugin build/lumo/liblumoworker.so --dictionary "$D/$dict" --message "$message" "$file"
done
# The shipped Quill sample: a customer file in EBCDIC, parsed with its sample
# dictionaries (the Quill tables and the logical dictionary that names them),
# then written back. The round trip reports the first byte that differs: the
# writer puts the preferred sign F on positive zoned numbers that came with C.
Q=(--plugin build/quill/libquillworker.so --dictionary build/samples/quill/customers.dict
   --logical build/samples/quill/customers.logical --message CustomerFile)
echo "== vorn parse samples/quill/customers.dat"
build/tools/vorn parse "${Q[@]}" samples/quill/customers.dat
echo "== vorn write samples/quill/customers.dat (hexadecimal)"
build/tools/vorn write "${Q[@]}" samples/quill/customers.dat | od -A d -t x1
echo "== vorn roundtrip samples/quill/customers.dat"
expected_roundtrip "differs at offset 39 (input 276 bytes, written 276 bytes)" \
  "the Quill writer gives positive signed zoned numbers the preferred sign F; the sample's credit limits at offsets 39 and 223 came with C" \
  "${Q[@]}" samples/quill/customers.dat
# The shipped XML sample: an order with namespaces, attributes, a list, a
# union, xsi:type, xsi:nil, comments, processing instructions and a DOCTYPE
# with an internal subset, parsed with its sample dictionary, written back
# and compared with the original, which differs by the writer's rules (its
# own declaration, no white space between elements, prefixes it chooses).
X=(--plugin build/xml/libxmlworker.so --dictionary build/samples/xml/orders.dict samples/xml/order.xml)
echo "== vorn parse samples/xml/order.xml"
build/tools/vorn parse "${X[@]}"
echo "== vorn write samples/xml/order.xml"
build/tools/vorn write "${X[@]}"
echo
echo "== vorn roundtrip samples/xml/order.xml"
expected_roundtrip "differs at offset 19 (input 1027 bytes, written 1032 bytes)" \
  "the XML writer writes its own declaration (the sample's goes on with its encoding at offset 19), no white space between elements and prefixes it chooses" \
  "${X[@]}"
