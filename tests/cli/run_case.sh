#!/usr/bin/env bash
# Runs one end-to-end case: a folder with `args` (one argument per line; an
# empty line is an empty argument), optional `stdin`, input files, `stdout`
# (exact bytes), optional `stderr` (default empty), `status` (default 0),
# `requires` (programs needed on PATH, else the case is skipped) and `setup`
# (a bash script run in the work folder first, for inputs that are easier to
# make than to store), `stdout_path` (a file standard output goes to instead,
# such as /dev/full; `stdout` is then expected empty). Prints a diff and
# fails when anything differs.
set -u
unset POSIXLY_CORRECT
prog=$1 case_dir=$2
work=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/ && cd "$work" || exit 1
if [[ -f requires ]]; then
  while read -r tool; do
    [[ -z $tool ]] && continue
    command -v "$tool" >/dev/null || { echo "skipped: $tool not found"; exit 77; }
  done < requires
fi
if [[ -f setup ]]; then
  bash setup || { echo "setup failed"; exit 1; }
fi
# SEQCUT_INDEXED: inputs indexed first (see indexed_inputs.sh).
source "$(dirname "${BASH_SOURCE[0]}")/indexed_inputs.sh"
want=0
[[ -f status ]] && want=$(< status)
# SEQCUT_WHOLE_SET=1 runs the case the whole-set way, which must write the
# same bytes as streaming for every run that succeeds; its warnings come in
# another order (all reading first), so they are compared as sorted lines.
# A run that fails half-way has written what streaming had cut before.
whole=${SEQCUT_WHOLE_SET:-0}
if [[ $whole == 1 && $want == 2 ]]; then echo "skipped: fails half-way"; exit 77; fi
args=()
[[ -f args ]] && mapfile -t args < args
index_inputs "${args[@]}"
# SEQCUT_THREADS=N runs the case with --threads N put first (an option of
# the case's own comes later and wins), which must change nothing at all.
threads=()
[[ -n ${SEQCUT_THREADS:-} ]] && threads=(--threads "$SEQCUT_THREADS")
input=/dev/null
[[ -f stdin ]] && input=stdin
out=$(mktemp) err=$(mktemp)
target=$out
[[ -f stdout_path ]] && target=$(< stdout_path)
(exec -a prog "$prog" "${threads[@]}" "${args[@]}") < "$input" > "$target" 2> "$err"
status=$?
[[ -f stderr ]] || : > stderr
if [[ $whole == 1 ]]; then
  sort stderr > stderr.sorted && mv stderr.sorted stderr
  sort "$err" > "$err.sorted" && mv "$err.sorted" "$err"
fi
ok=1
cmp -s stdout "$out" || { echo "--- stdout differs"; diff -u stdout "$out" | head -60; ok=0; }
cmp -s stderr "$err" || { echo "--- stderr differs"; diff -u stderr "$err" | head -60; ok=0; }
[[ $status == "$want" ]] || { echo "--- status $status, want $want"; ok=0; }
rm -f "$out" "$err"
(( ok ))
