#!/usr/bin/env bash
# --line-width against seqkit seq -w on generated FASTA: one line per
# sequence (-w 0) and 70 columns are the same bytes, and a file already in
# 70 columns passes through --line-width 70 unchanged.
# Usage: run_line_width_oracle.sh SEQCUT. Exit status 77 (skipped) without
# seqkit or python3.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v seqkit >/dev/null || ! command -v python3 >/dev/null; then
  echo "skipped: needs seqkit and python3"
  exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
python3 "$here/make_wrapped_fasta.py" > "$work/in.fa" || exit 1
failures=0
for width in 0 1 7 60 70 200; do
  "$seqcut" -I fasta -O fasta -w --line-width "$width" "$work/in.fa" > "$work/seqcut.fa" || exit 1
  seqkit seq -w "$width" "$work/in.fa" > "$work/seqkit.fa" 2>/dev/null || exit 1
  if ! cmp -s "$work/seqcut.fa" "$work/seqkit.fa"; then
    echo "--line-width $width differs from seqkit seq -w $width:"
    diff "$work/seqkit.fa" "$work/seqcut.fa" | head -10
    failures=$((failures + 1))
  fi
done
seqkit seq -w 70 "$work/in.fa" > "$work/70.fa" 2>/dev/null || exit 1
"$seqcut" -I fasta -O fasta -w --line-width 70 "$work/70.fa" > "$work/back.fa" || exit 1
if ! cmp -s "$work/70.fa" "$work/back.fa"; then
  echo "a 70-column file did not pass through --line-width 70 unchanged"
  failures=$((failures + 1))
fi
echo "$(grep -c '>' "$work/in.fa") records, $((failures)) failures"
(( failures == 0 ))
