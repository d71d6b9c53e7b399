#!/usr/bin/env bash
# Uses zum-demo as a person would. The argument is the program.
set -euo pipefail
demo=$(realpath "$1")
headers=$(realpath "$(dirname "$0")/../../include")
cd "$(mktemp -d)"
here=$(pwd -P)
trap 'rm -rf "$here"' EXIT

# expect WHAT EXPECTED ACTUAL
expect() {
  [[ $2 == "$3" ]] || { printf '%s: expected\n%s\nbut got\n%s\n' "$@" >&2; exit 1; }
}

# The hits' files, or any complaint.
hits() { "$demo" search texts/index "$@" 2>&1 | cut -f2 | sed "s|$here/texts/||" | xargs; }

mkdir -p texts/deep
printf 'First line.\n  A kitten met a dog in the long grass by the old house.\nLast line.\n' >texts/both
echo 'Kittens, kittens, kittens.' >texts/deep/kittens
: >texts/empty

for run in first second; do
  expect "$run indexing" 'Indexed 3 of 3 files' "$("$demo" index texts/index texts texts/deep 2>&1)"
  expect "after the $run, the best comes first" 'deep/kittens both' "$(hits --max -1 kitten)"
done
expect 'the maximum' 'deep/kittens' "$(hits --max 1 kitten)"
expect 'context' $'\tA [kitten] met a [dog] in the long grass by the old house.' \
  "$("$demo" search texts/index --context 'kitten and dog' | tail -n +2)"

echo 'Only birds now.' >texts/both
"$demo" index texts/index texts/both >/dev/null
expect 'a changed file' 'deep/kittens / both' "$(hits kitten) / $(hits bird)"

status=0
printf 'bird\n(kitten\nkitten\n' | "$demo" search texts/index - >answers 2>errors || status=$?
expect 'a bad query among others' "1 $here/texts/both,,,$here/texts/deep/kittens," "$status $(cut -f2 answers | paste -sd,)"
grep -q '(kitten' errors

for failing in 'search absent kitten' 'index texts/index absent' 'search texts/index --max many kitten'; do
  # shellcheck disable=SC2086
  if "$demo" $failing 2>errors; then expect "$failing" failure success; fi
  test -s errors
done

# On real text, a word is found in the files that grep finds it in, when grep reads words as the indexer does: runs of
# letters and digits, joined by inner dots. The stemmer adds the plural.
"$demo" index headers "$headers" >/dev/null
for word in callback gateway partition record handle; do
  by_grep=$(grep -rliP "(?<![A-Za-z0-9])(?<![A-Za-z0-9]\.)${word}s?(?![A-Za-z0-9])(?!\.[A-Za-z0-9])" "$headers" | sort | xargs)
  [[ -n $by_grep ]] || expect "grep finding $word" 'some files' 'none'
  expect "the files with $word" "$by_grep" "$("$demo" search headers --max -1 "$word" | cut -f2 | sort | xargs)"
done
