#!/usr/bin/env bash
# Runs every command of the README: each line that begins with "$ " inside a
# fenced block is a command; the lines after it, up to the next command or the
# end of the block, are what it must print on standard output (nothing shown:
# the output is not compared). Every command must end with status 0. They run
# one after another in a scratch folder holding a copy of examples/, as from the
# root of the source tree, with "seqcut" and "./scripts/run" both standing for
# the program under test; a command may use the files an earlier one wrote.
# A pipeline fails when any of its commands fails.
#   readme.sh SEQCUT SOURCE_DIR
set -u
seqcut=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples" "$work/examples"
mkdir -p "$work/bin" "$work/scripts"
for shim in "$work/bin/seqcut" "$work/scripts/run"; do
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$seqcut" > "$shim"
  chmod +x "$shim"
done

commands=0 failures=0
run() {  # run COMMAND EXPECTED_OR_EMPTY SHOWN(0/1)
  local cmd=$1 want=$2 shown=$3 got status
  commands=$((commands + 1))
  got=$(cd "$work" && PATH="$work/bin:$PATH" bash -o pipefail -c "$cmd" 2>"$work/.stderr")
  status=$?
  if (( status != 0 )); then
    echo "FAIL (status $status): $cmd"
    sed 's/^/  stderr: /' "$work/.stderr"
    failures=$((failures + 1))
  elif (( shown )) && [[ $got != "$want" ]]; then
    echo "FAIL (output): $cmd"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

in_block=0 cmd="" want="" shown=0
flush() {
  if [[ -n $cmd ]]; then run "$cmd" "$want" "$shown"; fi
  cmd="" want="" shown=0
}
while IFS= read -r line || [[ -n $line ]]; do
  if [[ $line == '```'* ]]; then
    flush
    in_block=$((1 - in_block))
  elif (( in_block )) && [[ $line == '$ '* ]]; then
    flush
    cmd=${line#'$ '}
  elif (( in_block )) && [[ -n $cmd ]]; then
    if (( shown )); then want+=$'\n'; fi
    want+=$line shown=1
  fi
done < "$src/README.md"
flush

# The tour has a command for each of its ten jobs; fewer found means the
# marking above no longer matches the README.
if (( commands < 10 )); then
  echo "FAIL: only $commands commands found in README.md"
  exit 1
fi
if (( failures )); then
  echo "$failures of $commands README commands failed"
  exit 1
fi
echo "ok: $commands README commands"
