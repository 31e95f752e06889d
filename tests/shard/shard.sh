#!/usr/bin/env bash
# --shard K/N: the outputs of shards 1/N..N/N, concatenated, are the bytes of
# the unsharded run, for N = 1, 2, 3, 7 and more shards than records, on
# FASTA (records of many lines straddle the borders), tab, GenBank and FASTQ
# (quality lines that begin with '@', records of no positions); a shard
# refuses wrapped FASTQ; operands that cannot be split fail.
#   shard.sh SEQCUT SOURCE_DIR
set -u
seqcut=$1 src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# FASTA: records of 1 to 400 letters in lines of 60, a CR LF record, one of no letters.
for ((i = 1; i <= 40; i++)); do
  printf '>r%d comment %d\n' $i $i
  seq=$(printf 'ACGTTGCAAGGCTTAA%.0s' $(seq 1 $(( i * 7 % 25 + 1 ))) | head -c $(( i * 37 % 400 + 1 )))
  fold -w 60 <<< "$seq"
done > many.fa
printf '>crlf\r\nACGT\r\n>empty\n>last\nGGGG' >> many.fa
# tab: one record a line.
"$seqcut" -I fasta -O tab -w many.fa > many.tab
# GenBank: the records of the shipped sample, three times over.
cat "$src"/examples/sample.gb "$src"/examples/sample.gb "$src"/examples/sample.gb > many.gb
# FASTQ: quality lines beginning with '@' and '+'.
for ((i = 1; i <= 30; i++)); do
  printf '@q%d\nACGTACGTAC\n+\n%s\n' $i "$( ((i % 3 == 0)) && echo '@@@@@IIIII' || echo '+IIII@IIII')"
done > many.fq
# FASTQ with records of no positions among them, and '+' lines that repeat the title.
for ((i = 1; i <= 30; i++)); do
  if ((i % 4 == 0)); then printf '@e%d\n\n+\n\n' $i; else printf '@q%d x\nACGTACGTAC\n+q%d x\n+III@IIIII\n' $i $i; fi
done > empty.fq
# Wrapped FASTQ: sequence and quality over several lines, quality lines that
# begin with '@' and '+'.
for ((i = 1; i <= 30; i++)); do
  printf '@w%d\nACGTACGTAC\nACGTACGTAC\n+\n@IIIIIIII\nIIIIIIIII\n+I\n' $i
done > wrapped.fq

# format | file | options
cases=(
  "fasta|many.fa|-O fasta -w"
  "fasta|many.fa|-A dna2 -O tab -s GCAAG -b 2 -e 2"
  "tab|many.tab|-O fasta -w"
  "gb|many.gb|-A dna2 -f CDS -j -O fasta"
  "gb|many.gb|-O gb -w"
  "fastq|many.fq|-O fastq -w"
  "fastq|empty.fq|-O tab -w"
)
for row in "${cases[@]}"; do
  IFS='|' read -r format file opts <<< "$row"
  if [[ $("$seqcut" -I "$format" -O count -w "$file" 2> /dev/null) == 0 ]]; then
    echo "skipped: -I $format is not read yet"; continue
  fi
  # shellcheck disable=SC2086
  "$seqcut" -I "$format" $opts "$file" > whole.out || { echo "FAIL: $row: status $?"; failed=1; continue; }
  [[ -s whole.out ]] || { echo "FAIL: $row: empty output"; failed=1; }
  for n in 1 2 3 7 20; do
    : > gathered.out
    for ((k = 1; k <= n; k++)); do
      # shellcheck disable=SC2086
      "$seqcut" -I "$format" $opts --shard $k/$n "$file" >> gathered.out ||
        { echo "FAIL: $row: shard $k/$n status $?"; failed=1; }
    done
    cmp -s whole.out gathered.out || { echo "FAIL: $row: $n shards differ"; diff whole.out gathered.out | head -10; failed=1; }
  done
done

# Wrapped FASTQ cannot be split: no shard border falls inside a record (no
# line of it can be proved to start one), so one shard takes the records and
# says it cannot split them (status 2), and the others read nothing.
"$seqcut" -I fastq -O tab -w wrapped.fq > whole.out || { echo "FAIL: wrapped.fq: status $?"; failed=1; }
for n in 2 3 7; do
  refused=0
  for ((k = 1; k <= n; k++)); do
    "$seqcut" -I fastq -O tab -w --shard $k/$n wrapped.fq > part.out 2> err.txt
    status=$?
    if [[ $status == 2 ]] && grep -q -- "--shard splits only FASTQ of one sequence line and one quality line" err.txt; then
      refused=1
    elif [[ $status != 0 || -s part.out ]]; then
      echo "FAIL: wrapped.fq: shard $k/$n status $status, output $(wc -c < part.out) bytes: $(head -c 200 err.txt)"; failed=1
    fi
  done
  (( refused )) || { echo "FAIL: wrapped.fq: no shard of $n refused the file"; failed=1; }
done

# Two shards of two operands: each operand is split.
cat many.fa > two.fa
"$seqcut" -I fasta -O fasta -w many.fa two.fa > whole.out
{ "$seqcut" -I fasta -O fasta -w --shard 1/2 many.fa; "$seqcut" -I fasta -O fasta -w --shard 2/2 many.fa
  "$seqcut" -I fasta -O fasta -w --shard 1/2 two.fa; "$seqcut" -I fasta -O fasta -w --shard 2/2 two.fa; } > parts.out
{ "$seqcut" -I fasta -O fasta -w --shard 1/2 many.fa two.fa; "$seqcut" -I fasta -O fasta -w --shard 2/2 many.fa two.fa; } > both.out
sort whole.out > a; sort both.out > b
cmp -s a b || { echo "FAIL: two operands in two shards lose or repeat records"; failed=1; }

# Operands that cannot be split (standard input is a pipe here): status 1,
# the message, nothing written.
gzip -c many.fa > many.fa.gz
cp many.fa.gz hidden.fa  # compressed without the suffix
check_refused() {  # name-in-message, args...
  local name=$1; shift
  local out err status
  out=$(cat many.fa | "$@" 2> err.txt); status=$?
  err=$(< err.txt)
  [[ $status == 1 && -z $out && $err == "Error: --shard needs a plain file: $name" ]] ||
    { echo "FAIL: $*: status $status, stderr '$err'"; failed=1; }
}
check_refused many.fa.gz "$seqcut" -I fasta -w --shard 1/2 many.fa.gz
check_refused hidden.fa "$seqcut" -I fasta -w --shard 1/2 hidden.fa
check_refused - "$seqcut" -I fasta -w --shard 2/2
check_refused - "$seqcut" -I fasta -w --shard 1/2 many.fa -
check_refused /dev/stdin "$seqcut" -I fasta -w --shard 1/1 /dev/stdin
(( failed == 0 )) && echo ok
exit $failed
