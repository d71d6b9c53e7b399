#!/usr/bin/env bash
# The shared library exports exactly the functions of the C interface, no more and no fewer.
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TW]$/ { sub(/@.*/, "", $3); print $3 }' | sort -u)
if ! difference=$(diff <(sort -u "$expected") <(echo "$actual")); then
  echo "the exports of $library differ from $expected (< missing, > extra):" >&2
  echo "$difference" >&2
  exit 1
fi
echo "$(wc -l <<<"$actual") functions exported"
