#!/usr/bin/env bash
# Every piece of -r, --regions and --bed on a generated genome against
# samtools faidx (regions, -i for the reverse strand) and bedtools getfasta
# -s -name (-split for blocks, slop for flanks), streaming and whole-set.
# Usage: run_regions_oracle.sh SEQCUT
# Exit status 77 (skipped) when neither samtools nor bedtools is found.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/two_peers.sh"
need_a_peer samtools bedtools "samtools, bedtools"
work_on_regions_data
# The sequences of a FASTA file, one line per record.
sequences() { awk '/^>/ { if (n++) print s; s = ""; next } { s = s $0 } END { if (n) print s }'; }
# seqcut's pieces as one sequence a line, both ways of running.
cut_both() {  # output file, seqcut arguments...
  local out=$1; shift
  "$seqcut" -A dna2 -I fasta -O tab "$@" genome.fa 2>/dev/null | cut -f2 > "$out" || failed=1
  SEQCUT_WHOLE_SET=1 "$seqcut" -A dna2 -I fasta -O tab "$@" genome.fa 2>/dev/null | cut -f2 > "$out.whole"
  cmp -s "$out" "$out.whole" || { echo "FAILED: streaming and whole-set differ: $*"; failed=1; }
}
beds=(regions3.bed regions4.bed regions6.bed regions12.bed)
bed_args=()
for b in "${beds[@]}"; do bed_args+=(--bed "$b"); done

if (( have_samtools )); then
  samtools faidx genome.fa -r regions.txt 2>/dev/null | sequences > samtools.seq
  cut_both seqcut.seq --regions regions.txt
  check "--regions against samtools faidx -r" seqcut.seq samtools.seq
  samtools faidx -i genome.fa -r regions.txt 2>/dev/null | sequences > samtools_i.seq
  cut_both seqcut_i.seq -C --regions regions.txt
  check "--regions -C against samtools faidx -i -r" seqcut_i.seq samtools_i.seq
  mapfile -t some < <(head -300 regions.txt)
  samtools faidx genome.fa "${some[@]}" 2>/dev/null | sequences > samtools_r.seq
  r_args=()
  for r in "${some[@]}"; do r_args+=(-r "$r"); done
  cut_both seqcut_r.seq "${r_args[@]}"
  check "-r against samtools faidx REGION..." seqcut_r.seq samtools_r.seq
  # The piece of a region past the end is what samtools gives, and the
  # warning says so for each such region.
  expected=$(samtools faidx genome.fa -r regions.txt 2>&1 >/dev/null | grep -c 'Truncated sequence')
  got=$("$seqcut" -A dna2 -I fasta --regions regions.txt genome.fa 2>&1 >/dev/null | grep -c 'runs past the end')
  if [[ $expected == "$got" && $got -gt 0 ]]; then
    echo "ok: $got regions past the end warned, as samtools does"
  else
    echo "FAILED: regions past the end: samtools $expected, seqcut $got"
    failed=1
  fi
fi

if (( have_bedtools )); then
  for b in "${beds[@]}"; do bedtools getfasta -s -split -name -tab -fi genome.fa -bed "$b"; done | cut -f2 > split.seq
  cut_both seqcut_split.seq -j "${bed_args[@]}"
  check "--bed -j against bedtools getfasta -s -split -name" seqcut_split.seq split.seq
  for b in "${beds[@]}"; do bedtools getfasta -s -name -tab -fi genome.fa -bed "$b"; done | cut -f2 > span.seq
  cut_both seqcut_span.seq "${bed_args[@]}"
  check "--bed against bedtools getfasta -s -name" seqcut_span.seq span.seq
  # Flanks along the strand: 30 upstream, 70 downstream, cut at the ends.
  awk '/^>/ { sub(/^>/, ""); name = $1; next } { n[name] += length($0) } END { for (k in n) print k "\t" n[k] }' \
    genome.fa > genome.sizes
  grep -v '^[#t]' regions6.bed | bedtools slop -s -l 30 -r 70 -g genome.sizes -i - |
    bedtools getfasta -s -name -tab -fi genome.fa -bed - | cut -f2 > slop.seq
  cut_both seqcut_slop.seq -b 30 -e 70 --bed regions6.bed
  check "--bed -b 30 -e 70 against bedtools slop -s | getfasta -s" seqcut_slop.seq slop.seq
  # -O bed gives the regions back: the span for BED6, the blocks with -j.
  grep -v '^[#t]' regions6.bed | cut -f1-3,6 > regions6.cols
  "$seqcut" -A dna2 -I fasta -O bed --bed regions6.bed genome.fa | cut -f1-3,6 > seqcut6.cols
  check "--bed -O bed gives the BED6 regions back" seqcut6.cols regions6.cols
  grep -v '^[#t]' regions12.bed | cut -f1-3,6,10-12 > regions12.cols
  "$seqcut" -A dna2 -I fasta -O bed -j --bed regions12.bed genome.fa | cut -f1-3,6,10-12 > seqcut12.cols
  check "--bed -j -O bed gives the BED12 regions back" seqcut12.cols regions12.cols
fi
exit $failed
