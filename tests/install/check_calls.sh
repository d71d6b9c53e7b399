#!/usr/bin/env bash
# Every exported function is called by at least one C program that CI builds against the shared library: the programs
# of tests/api/road, the examples and the documentation's examples.
set -euo pipefail
root=$1
expected=$2
sources=("$root"/tests/api/road/*.c "$root"/examples/*.c "$root"/docs/examples/*.c)
uncalled=()
while read -r name; do
  [[ -z $name ]] || grep -Eq "(^|[^A-Za-z0-9_])$name[[:space:]]*\(" "${sources[@]}" || uncalled+=("$name")
done <"$expected"
if ((${#uncalled[@]})); then
  echo "called by none of the C programs: ${uncalled[*]}" >&2
  exit 1
fi
echo "all $(grep -c . "$expected") exported functions are called"
