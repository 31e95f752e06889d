#!/usr/bin/env bash
# --names and --invert on generated reads, FASTQ and FASTA, against seqkit
# grep -f (-v) and seqtk subseq: the same records in the same order.
# Usage: run_names_oracle.sh SEQCUT
# Exit status 77 (skipped) when neither seqkit nor seqtk is found.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/two_peers.sh"
need_a_peer seqkit seqtk "seqkit, seqtk"
work_on_regions_data
# Header and sequence (and quality) of each record on one line, whatever the
# line width, without the blank a header may end in.
records() { awk '/^>/ { if (n++) print h "\t" s; h = $0; sub(/ $/, "", h); s = ""; next }
  { s = s $0 } END { if (n) print h "\t" s }'; }
fastq_records() { paste - - - - | sed 's/ \t/\t/'; }
# The peers read the whole line as the name: only the first words, and once
# each for seqtk, which writes a record once for every time it is listed.
cut -f1 ids.txt > ids1.txt
awk '!seen[$0]++' ids1.txt > ids_once.txt

for mode in 0 1; do
  export SEQCUT_WHOLE_SET=$mode
  "$seqcut" -I fastq -O fastq -w --names ids.txt reads.fq 2> seqcut.err | fastq_records > seqcut_fq.txt
  "$seqcut" -I fastq -O fastq -w --names ids.txt --invert reads.fq 2>/dev/null | fastq_records > seqcut_fq_v.txt
  "$seqcut" -I fasta -O fasta -w --names ids.txt reads.fa 2>/dev/null | records > seqcut_fa.txt
  "$seqcut" -I fasta -O fasta -w --names ids.txt --invert reads.fa 2>/dev/null | records > seqcut_fa_v.txt
  if (( have_seqkit )); then
    seqkit grep -f ids1.txt reads.fq 2>/dev/null | fastq_records > seqkit_fq.txt
    check "FASTQ --names against seqkit grep -f (whole-set $mode)" seqcut_fq.txt seqkit_fq.txt
    seqkit grep -v -f ids1.txt reads.fq 2>/dev/null | fastq_records > seqkit_fq_v.txt
    check "FASTQ --names --invert against seqkit grep -v -f (whole-set $mode)" seqcut_fq_v.txt seqkit_fq_v.txt
    seqkit grep -f ids1.txt reads.fa 2>/dev/null | records > seqkit_fa.txt
    check "FASTA --names against seqkit grep -f (whole-set $mode)" seqcut_fa.txt seqkit_fa.txt
    seqkit grep -v -f ids1.txt reads.fa 2>/dev/null | records > seqkit_fa_v.txt
    check "FASTA --names --invert against seqkit grep -v -f (whole-set $mode)" seqcut_fa_v.txt seqkit_fa_v.txt
  fi
  if (( have_seqtk )); then
    seqtk subseq reads.fq ids_once.txt | fastq_records > seqtk_fq.txt
    check "FASTQ --names against seqtk subseq (whole-set $mode)" seqcut_fq.txt seqtk_fq.txt
    seqtk subseq reads.fa ids_once.txt | records > seqtk_fa.txt
    check "FASTA --names against seqtk subseq (whole-set $mode)" seqcut_fa.txt seqtk_fa.txt
  fi
  listed=$(wc -l < ids_once.txt)
  absent=$(grep -c '^absent' ids_once.txt)
  if grep -qx "seqcut warning: $absent of $listed listed names not found" seqcut.err; then
    echo "ok: $absent of $listed listed names not found"
  else
    echo "FAILED: the count of names not found: $(cat seqcut.err)"
    failed=1
  fi
done
exit $failed
