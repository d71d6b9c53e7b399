#!/usr/bin/env bash
# Every exported function is called by at least one C program that CI builds against the shared library: the programs
# of tests/api/road, the examples and the documentation's examples.
set -euo pipefail
root=$1
expected=$2
# Not called from those programs yet. A name that they call is taken off this list.
uncalled=(PrfExecReset PrfQryExport PrfQryExportFree PrfQryFree)
sources=("$root"/tests/api/road/*.c "$root"/examples/*.c "$root"/docs/examples/*.c)
failed=0
count=0
while read -r name; do
  [[ -n $name ]] || continue
  count=$((count + 1))
  listed=0
  for other in "${uncalled[@]}"; do [[ $other == "$name" ]] && listed=1; done
  if grep -Eq "(^|[^A-Za-z0-9_])$name[[:space:]]*\(" "${sources[@]}"; then
    if ((listed)); then
      echo "$name is called now: take it off the list of functions not called" >&2
      failed=1
    fi
  elif ((!listed)); then
    echo "$name is called by none of the C programs" >&2
    failed=1
  fi
done <"$expected"
((failed == 0)) || exit 1
echo "$((count - ${#uncalled[@]})) of $count exported functions called, ${#uncalled[@]} listed as not yet"
