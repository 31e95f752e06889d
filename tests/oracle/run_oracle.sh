#!/usr/bin/env bash
# Cross-checks the coding sequences and stored translations that seqcut cuts
# from GenBank files against Biopython. Usage: run_oracle.sh SEQCUT
# Exit status 77 (skipped) when no python3 with Biopython is found.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/biopython.sh"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$python" "$here/make_cds_gb.py" "$work/forms.gb" || exit 1
# The same records as Biopython writes them.
"$python" -c 'import sys; from Bio import SeqIO
SeqIO.write(SeqIO.parse(sys.argv[1], "genbank"), sys.argv[2], "genbank")' \
  "$work/forms.gb" "$work/biopython.gb" || exit 1
files=("$work/forms.gb" "$work/biopython.gb")
[[ -f $root/examples/sample.gb ]] && files+=("$root/examples/sample.gb")
"$python" "$here/check_cds.py" "$seqcut" "${files[@]}"
