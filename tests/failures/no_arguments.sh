#!/usr/bin/env bash
# seqcut with no argument and standard input a terminal (a pseudo-terminal
# made by util-linux `script`) prints the usage and ends with status 1, at
# once, instead of waiting for records typed in; with standard input not a
# terminal it reads it as ever.
#   no_arguments.sh SEQCUT
set -u
seqcut=$1
command -v script >/dev/null || { echo "skipped: script not found"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# The terminal stays open (sleep feeds script's input) so a run that waits
# for typed records waits until the timeout.
shown=$(sleep 20 | timeout 10 script -qfec "'$seqcut'" /dev/null)
status=$?
(( status != 124 )) || fail "seqcut waits for input on the terminal"
(( status == 1 )) || fail "status $status, want 1: $(cat -v <<< "$shown")"
grep -q '^Usage: seqcut \[OPTIONS\] \[FILE\.\.\.\]' <<< "${shown//$'\r'/}" || fail "no usage: $(cat -v <<< "$shown")"

# Not a terminal: standard input is read (tab, nothing cut).
out=$(printf 'x\tACGT\n' | "$seqcut" -O count 2>/dev/null) || fail "status $? from a pipe"
[[ $out == 0 ]] || fail "from a pipe: $out"
out=$(printf 'x\tACGT\n' | "$seqcut" 2>&1)
[[ $out == *"No extraction option given"* ]] || fail "no arguments from a pipe: $out"
echo ok
