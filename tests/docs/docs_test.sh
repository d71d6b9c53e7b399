#!/usr/bin/env bash
# Checks that the documents show what their examples do. The arguments are the source tree, the directory of the
# example programs, and that of a pkg-config file that names the installation which the programs use.
#
# In README.md and docs/*.md, a ```console block is a session: each line "$ COMMAND" is run in a scratch directory that
# holds the programs, and the lines up to the next command are what it must print. A table whose header begins
# "| Query | Finds |" is checked too: each query in backquotes is given to ./queries over the files texts/*, and its
# second cell must be what that prints.
set -euo pipefail
source_dir=$(realpath "$1")
programs=$(realpath "$2")
export PKG_CONFIG_PATH=$3
failures=0

fail() {
  printf '%s\n' "$@" >&2
  failures=$((failures + 1))
}

# run_sessions DOCUMENT: runs its console blocks in the current directory.
run_sessions() {
  local document=$1 line in_block=0 command='' expected='' actual
  finish() {
    [[ -n $command ]] || return 0
    actual=$(bash -c "$command" 2>&1) || true
    [[ $actual == "$expected" ]] || fail "$document: \$ $command" "printed:" "$actual" "but the document shows:" "$expected"
    command='' expected=''
  }
  while IFS= read -r line; do
    if ((in_block == 0)); then
      [[ $line == '```console' ]] && in_block=1
    elif [[ $line == '```' ]]; then
      finish
      in_block=0
    elif [[ $line == '$ '* ]]; then
      finish
      command=${line#'$ '}
    else
      expected+=${expected:+$'\n'}$line
    fi
  done <"$document"
}

# check_queries DOCUMENT: the rows of its query tables.
check_queries() {
  local document=$1 line in_table=0 query actual
  local queries=() expected=()
  while IFS= read -r line; do
    if [[ $line == '| Query | Finds |'* ]]; then
      in_table=1
    elif ((in_table)) && [[ $line == '|'* ]]; then
      [[ $line =~ ^\|\ \`(.*)\`\ \|\ ([^|]*)\ \| ]] || continue
      query=${BASH_REMATCH[1]//'\|'/|}
      queries+=("$query")
      expected+=("${BASH_REMATCH[2]}")
    else
      in_table=0
    fi
  done <"$document"
  ((${#queries[@]})) || return 0
  mapfile -t actual < <(printf '%s\n' "${queries[@]}" | ./queries query-collection texts/*)
  local i
  for i in "${!queries[@]}"; do
    [[ ${actual[i]:-} == "${expected[i]}" ]] ||
      fail "$document: the query \`${queries[i]}\` finds \"${actual[i]:-}\", but the table says \"${expected[i]}\""
  done
}

documents=("$source_dir/README.md" "$source_dir"/docs/*.md)
for document in "${documents[@]}"; do
  scratch=$(mktemp -d)
  (
    cd "$scratch"
    ln -s "$programs"/* .
    run_sessions "$document"
    check_queries "$document"
    exit "$failures"
  ) || failures=$((failures + $?))
  rm -rf "$scratch"
done

# The README's C example is the quick-start program, word for word.
# shellcheck disable=SC2016
diff <(sed -n '/^```c$/,/^```$/p' "$source_dir/README.md" | sed '1d;$d') "$source_dir/examples/quick-start.c" >&2 ||
  fail "README.md: its C example differs from examples/quick-start.c"
exit $((failures > 0))
