#!/usr/bin/env bash
# -O stats against a Python computation of every column on generated FASTA
# and FASTQ (whole records and search hits), and against seqkit stats -a -T
# where the two must agree (that part only when seqkit is installed).
# Usage: run_stats_oracle.sh SEQCUT. Exit status 77 (skipped) without python3.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v python3 >/dev/null || { echo "skipped: needs python3"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
python3 "$here/check_stats.py" "$seqcut" "$work" $(command -v seqkit)
