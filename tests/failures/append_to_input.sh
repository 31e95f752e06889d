#!/usr/bin/env bash
# Output appended to one of its own inputs (seqcut ... x.fa >> x.fa) is
# refused before anything is read or written, as cat refuses it; it would
# otherwise read its own output again and grow until the disk is full.
#   append_to_input.sh SEQCUT
set -u
seqcut=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# More than the output buffer holds, so a run that reads its own output
# goes on for ever.
for ((i = 0; i < 20000; i++)); do printf '>r%d\nACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n' "$i"; done > x.fa
cp x.fa before.fa
timeout 20 "$seqcut" -w -I fasta -O fasta before.fa x.fa >> x.fa 2> err.txt
status=$?
(( status != 124 )) || fail "the run reads its own output for ever"
(( status == 2 )) || fail "status $status, want 2"
[[ $(< err.txt) == "Error: x.fa: input file is output file" ]] || fail "stderr: $(cat err.txt)"
cmp -s x.fa before.fa || fail "x.fa changed"

timeout 20 "$seqcut" -w -I fasta -O fasta < x.fa >> x.fa 2> err.txt
(( $? == 2 )) || fail "standard input: status $?"
[[ $(< err.txt) == "Error: -: input file is output file" ]] || fail "stderr: $(cat err.txt)"

# Another file, and /dev/null, are fine.
"$seqcut" -w -I fasta -O count x.fa >> other.txt || fail "status $? into another file"
[[ $(< other.txt) == 20000 ]] || fail "count: $(cat other.txt)"
"$seqcut" -w -I fasta -O count x.fa > /dev/null || fail "status $? into /dev/null"
echo ok
