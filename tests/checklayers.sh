#!/usr/bin/env bash
# Checks that each plug-in's stages include one another one way only: the
# model includes nothing of parse, write or the plug-in boundary; parse and
# write never include each other's headers. Prints every include that breaks
# this and exits 1; prints nothing and exits 0 when the layout holds.
set -euo pipefail
cd "$(dirname "$0")/.."

# allowed <plug-in> <stage of the including file> <stage of the included header>
allowed() {
  local from=$2 to=$3
  [ "$from" = "$to" ] && return 0
  [ "$to" = model ] && return 0
  [ "$from" = plugin ] && return 0
  # Quill's contexts, field reader and field writer call back into the worker
  # (plugin/quillworker.h), and the reader and writer drive the contexts.
  if [ "$1" = quill ]; then
    [ "$to" = plugin ] && return 0
    [ "$to" = contexts ] && return 0
  fi
  return 1
}

status=0
for plugin in lumo quill xml; do
  for file in "$plugin"/*/*.h "$plugin"/*/*.cpp; do
    from=$(basename "$(dirname "$file")")
    while read -r header; do
      for target in "$plugin"/*/"$header"; do
        [ -f "$target" ] || continue
        to=$(basename "$(dirname "$target")")
        if ! allowed "$plugin" "$from" "$to"; then
          echo "$file includes $to/$header"
          status=1
        fi
      done
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
exit $status
