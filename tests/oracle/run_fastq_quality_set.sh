#!/usr/bin/env bash
# The FASTQ test set published with the format's definition (Cock et al.
# 2010, shipped by Debian's python-biopython-doc under Tests/Quality): every
# error_* file must end the run with status 2 and one line
# "Error: FILE line N: ..."; every other FASTQ file (wrapped records, quality
# lines starting with '@' or '+', empty records, every quality range, DOS
# line ends, compressed copies) must be read with status 0 and give the
# same bytes through -O fastq -w and -O tab -w as recorded in
# fastq_quality_set.sha256.
# Usage: run_fastq_quality_set.sh SEQCUT [FOLDER]
# Exit status 77 (skipped) when the folder is missing.
set -u
seqcut=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
folder=${2:-/usr/share/doc/python-biopython-doc/Tests/Quality}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[[ -d $folder ]] || { echo "skipped: no $folder (Debian: python-biopython-doc)"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$folder" || exit 1

failed=0 errors=0 valid=0
for f in error_*.fastq; do
  [[ -e $f ]] || continue
  errors=$((errors + 1))
  "$seqcut" -I fastq -O fastq -w "$f" > "$work/out" 2> "$work/err"
  status=$?
  lines=$(wc -l < "$work/err")
  if [[ $status != 2 || $lines != 1 ]] || ! grep -Eq "^Error: $f line [0-9]+: ." "$work/err"; then
    echo "FAILED: $f: status $status, stderr: $(head -c 300 "$work/err")"
    failed=1
  fi
done

while read -r hash mode f; do
  [[ -e $f ]] || { echo "FAILED: $f is missing from $folder"; failed=1; continue; }
  [[ $mode == fastq ]] && valid=$((valid + 1))
  "$seqcut" -I fastq -O "$mode" -w "$f" > "$work/out" 2> "$work/err"
  status=$?
  got=$(sha256sum < "$work/out" | cut -c1-64)
  if [[ $status != 0 || -s $work/err || $got != "$hash" ]]; then
    echo "FAILED: $f -O $mode: status $status, output $( [[ $got == "$hash" ]] && echo unchanged || echo changed), stderr: $(head -c 300 "$work/err")"
    failed=1
  fi
done < "$here/fastq_quality_set.sha256"

# Every FASTQ file of the folder is one of the two kinds.
for f in *.fastq *.fastq.gz *.fastq.bgz; do
  [[ -e $f && $f != error_* ]] || continue
  grep -q " $f\$" "$here/fastq_quality_set.sha256" || { echo "FAILED: $f has no recorded output"; failed=1; }
done

(( errors > 0 && valid > 0 )) || { echo "FAILED: no files found in $folder"; failed=1; }
(( failed == 0 )) && echo "ok: $errors malformed files refused, $valid valid files read unchanged"
exit $failed
