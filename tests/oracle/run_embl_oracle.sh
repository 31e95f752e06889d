#!/usr/bin/env bash
# Cross-checks seqcut's EMBL reading and writing against Biopython and EMBOSS
# seqret: GenBank files (examples/sample.gb and a generated one) are written
# as EMBL; EMBL files shaped like real entries (written by Biopython from the
# GenBank files, and by make_embl.py) are read. Further .gb or .embl files
# given after SEQCUT are checked as well.
# Usage: run_embl_oracle.sh SEQCUT [FILE...]
# Exit status 77 (skipped) when no python3 with Biopython is found; the
# seqret checks are left out when EMBOSS is not installed.
set -u
seqcut=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/biopython.sh"
if command -v seqret >/dev/null; then
  export SEQRET=$(command -v seqret)
else
  echo "note: no seqret (Debian: emboss); EMBOSS checks left out"
fi

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$python" "$here/make_cds_gb.py" "$work/forms.gb" || exit 1
"$python" "$here/make_embl.py" "$work/shaped.embl" || exit 1
files=("$work/forms.gb" "$work/shaped.embl")
if [[ -f $root/examples/sample.gb ]]; then
  cp "$root/examples/sample.gb" "$work/sample.gb"
  files+=("$work/sample.gb")
fi
# The same records as Biopython writes them in EMBL.
for gb in "$work/forms.gb" "$work/sample.gb"; do
  [[ -f $gb ]] || continue
  "$python" -c 'import sys; from Bio import SeqIO
SeqIO.write(SeqIO.parse(sys.argv[1], "genbank"), sys.argv[2], "embl")' "$gb" "${gb%.gb}.embl" || exit 1
  files+=("${gb%.gb}.embl")
done
"$python" "$here/check_embl.py" "$seqcut" "${files[@]}" "$@"
