#!/usr/bin/env bash
# Cross-checks seqcut's translations of coding features against the stored
# /translation values and Biopython, on the example file, the location forms
# of make_cds_gb.py and the benchmark's GenBank file (made at its quick scale
# when the benchmark generator is found). Usage: run_translate_oracle.sh SEQCUT
# Exit status 77 (skipped) when no python3 with Biopython is found.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/biopython.sh"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$python" "$here/make_cds_gb.py" "$work/forms.gb" || exit 1
stored=("$root/examples/sample.gb")

# Only big.gb of the benchmark data is wanted: the other files are stood in
# for by empty ones, which --missing leaves alone.
generator=$root/bench/gen_data.py
mkdir -p "$work/bench"
for f in genome.fa genome.fa.gz reads.fa aln.fa reads.fq reads.fq.gz genome.gff3; do
  : > "$work/bench/$f"
done
if "$python" "$generator" "$work/bench" --scale quick --missing >/dev/null 2>&1; then
  stored+=("$work/bench/big.gb")
else
  echo "FAIL: $generator could not make big.gb"
  exit 1
fi
"$python" "$here/check_translate.py" "$seqcut" "$work/forms.gb" --stored "${stored[@]}"
