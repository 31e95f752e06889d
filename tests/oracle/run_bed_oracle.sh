#!/usr/bin/env bash
# Cross-checks seqcut's BED output against its FASTA output through
# bedtools getfasta. Usage: run_bed_oracle.sh SEQCUT
# Exit status 77 (skipped) without bedtools or python3.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v bedtools >/dev/null || ! command -v python3 >/dev/null; then
  echo "skipped: needs bedtools (Debian: bedtools) and python3"
  exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
python3 "$here/make_cds_gb.py" "$work/forms.gb" || exit 1
# With the fixtures whose locations list their parts out of order or on both
# strands: BED lines per part.
fixtures=$here/../cli/fixtures
python3 "$here/check_bed.py" "$seqcut" "$work/forms.gb" "$fixtures/listed_order.gb" \
  "$fixtures/trans_spliced_listed_order.gb" "$fixtures/rps12.gb"
