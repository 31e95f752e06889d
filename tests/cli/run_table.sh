#!/usr/bin/env bash
# Runs one line of an end-to-end table: tests/cli/<topic>.cases holds one
# case per line, fields separated by " | ":
#
#   name | args | stdin | status | stdout | stderr [| setup [| check]]
#
# `args` are shell words; an argument that names a file in tests/cli/fixtures
# is copied from there into the work folder the case runs in. `stdin` is a
# fixture name, or `-` for none. `stdout` and `stderr` are `-` for empty, `@`
# for the exact bytes in tests/cli/<topic>.expected/<name>.stdout (or
# .stderr), or else the text itself with \t and \n for tab and newline and a
# final newline written out. `setup`, when given, names a script in fixtures
# run in the work folder first, for inputs easier to make than to store
# (`-` for none when a check follows). `check`, when given, names a script in
# fixtures run in the work folder after the program, with SEQCUT set to the
# program and the case's args as its arguments, for what the program wrote
# to files; the case fails when it fails, and is skipped when it exits 77.
# Lines starting with # and blank lines are ignored. Compared the way
# run_case.sh compares, with the same whole-set rules.
set -u
unset POSIXLY_CORRECT
prog=$1 table=$2 name=$3
here=$(cd "$(dirname "$table")" && pwd)
fixtures=$here/fixtures
topic=$(basename "$table" .cases)
expected=$here/$topic.expected

line=
while IFS= read -r l; do
  [[ $l == "$name | "* ]] && { line=$l; break; }
done < "$table"
[[ -n $line ]] || { echo "no case $name in $table"; exit 1; }
fields=()
rest=$line
while [[ $rest == *" | "* ]]; do
  fields+=("${rest%% | *}")
  rest=${rest#* | }
done
fields+=("$rest")
(( ${#fields[@]} >= 6 && ${#fields[@]} <= 8 )) || {
  echo "case $name: ${#fields[@]} fields, want 6 to 8"; exit 1; }
args_text=${fields[1]} stdin_name=${fields[2]} want=${fields[3]}
out_field=${fields[4]} err_field=${fields[5]} setup=${fields[6]:-} check=${fields[7]:-}
[[ $setup == - ]] && setup=

work=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
eval "args=($args_text)" || { echo "case $name: bad args"; exit 1; }
# SEQCUT_THREADS=N runs the case with --threads N put first (an option of
# the case's own comes later and wins), which must change nothing at all.
threads=()
[[ -n ${SEQCUT_THREADS:-} ]] && threads=(--threads "$SEQCUT_THREADS")
for a in "${args[@]}" "$stdin_name"; do
  [[ -n $a && $a != */* && -f $fixtures/$a ]] && cp "$fixtures/$a" .
done
if [[ -n $setup ]]; then
  bash "$fixtures/$setup" || { echo "setup failed"; exit 1; }
fi
# SEQCUT_INDEXED: inputs indexed first (see indexed_inputs.sh).
source "$(dirname "${BASH_SOURCE[0]}")/indexed_inputs.sh"
index_inputs "${args[@]}"

# expect FIELD SUFFIX FILE: writes the expected bytes of one stream (FIELD: "-"
# for none, "@" for the file under <topic>.expected/, else the text itself).
expect() {
  case $1 in
    -) : > "$3" ;;
    @) cp "$expected/$name.$2" "$3" ;;
    *) printf '%b\n' "$1" > "$3" ;;
  esac
}
expect "$out_field" stdout want.stdout
expect "$err_field" stderr want.stderr

whole=${SEQCUT_WHOLE_SET:-0}
if [[ $whole == 1 && $want == 2 ]]; then echo "skipped: fails half-way"; exit 77; fi
input=/dev/null
[[ $stdin_name != - ]] && input=$stdin_name
out=$(mktemp) err=$(mktemp)
(exec -a prog "$prog" "${threads[@]}" "${args[@]}") < "$input" > "$out" 2> "$err"
status=$?
if [[ $whole == 1 ]]; then
  sort want.stderr > want.sorted && mv want.sorted want.stderr
  sort "$err" > "$err.sorted" && mv "$err.sorted" "$err"
fi
ok=1
cmp -s want.stdout "$out" || { echo "--- stdout differs"; diff -u want.stdout "$out" | head -60; ok=0; }
cmp -s want.stderr "$err" || { echo "--- stderr differs"; diff -u want.stderr "$err" | head -60; ok=0; }
[[ $status == "$want" ]] || { echo "--- status $status, want $want"; ok=0; }
rm -f "$out" "$err"
if [[ -n $check ]]; then
  SEQCUT=$prog bash "$fixtures/$check" "${args[@]}"
  checked=$?
  # 77: a tool the check needs is missing.
  (( checked == 77 && ok )) && { echo "skipped: $check"; exit 77; }
  (( checked == 0 )) || { echo "--- check $check failed"; ok=0; }
fi
(( ok ))
