#!/usr/bin/env bash
# GenBank files written by seqcut read back: by seqcut itself (writing what it
# read gives the same bytes), by Biopython and by EMBOSS seqret (same names,
# letters and features); joined CDS of both strands at once cut as Biopython
# extracts them. Usage: run_gb_write_oracle.sh SEQCUT
# Exit status 77 (skipped) when no python3 with Biopython or no seqret is found.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/biopython.sh"
seqret=$(command -v seqret) || { echo "skipped: no seqret (Debian: emboss)"; exit 77; }

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$python" "$here/make_gb_write.py" "$work/nucleotide.gb" "$work/protein.gb" || exit 1
status=0
for set in "nucleotide dna2" "protein protein"; do
  read -r name alphabet <<< "$set"
  in=$work/$name.gb out=$work/$name.written.gb
  "$seqcut" -A "$alphabet" -I gb -w -O gb "$in" > "$out" || { echo "FAIL: writing $name"; status=1; continue; }
  "$seqcut" -A "$alphabet" -I gb -w -O fasta "$in" > "$work/$name.fa" || status=1
  # seqcut reads back what it wrote: writing it again gives the same bytes,
  # once the source line that the layout adds has been read as a feature
  # (its empty qualifier text then gets its line of 21 spaces).
  "$seqcut" -A "$alphabet" -I gb -w -O gb "$out" > "$work/$name.again.gb" || status=1
  "$seqcut" -A "$alphabet" -I gb -w -O gb "$work/$name.again.gb" > "$work/$name.third.gb" || status=1
  cmp -s "$work/$name.again.gb" "$work/$name.third.gb" || { echo "FAIL: $name written again differs"; diff "$work/$name.again.gb" "$work/$name.third.gb" | head; status=1; }
  diff <(grep -v '^ \{21\}$' "$out") <(grep -v '^ \{21\}$' "$work/$name.again.gb") > /dev/null ||
    { echo "FAIL: $name read back and written differs beyond the source line's qualifier line"; status=1; }
  "$seqcut" -A "$alphabet" -I gb -w -O fasta "$out" > "$work/$name.again.fa" || status=1
  cmp -s "$work/$name.fa" "$work/$name.again.fa" || { echo "FAIL: $name names or letters differ after reading back"; status=1; }
  "$python" "$here/check_gb_write.py" "$in" "$out" "$work/$name.fa" "$seqret" || status=1
done
# Joined CDS, trans-spliced ones included, as Biopython extracts them.
"$seqcut" -A dna2 -I gb -f CDS -j -O tab "$work/nucleotide.gb" > "$work/cds.tab" || status=1
"$python" "$here/check_extract.py" "$work/nucleotide.gb" "$work/cds.tab" || status=1
exit $status
