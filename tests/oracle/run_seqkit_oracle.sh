#!/usr/bin/env bash
# Cross-checks --iupac, --mismatches and --both-strands against seqkit locate
# on a generated genome (the quick benchmark data, made in a scratch folder
# and removed afterwards). Usage: run_seqkit_oracle.sh SEQCUT [GENOME.fa]
# Exit status 77 (skipped) without seqkit or python3.
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gen=$here/../../bench/gen_data.py
if ! command -v seqkit >/dev/null || ! command -v python3 >/dev/null; then
  echo "skipped: needs seqkit and python3"
  exit 77
fi
genome=${2:-}
if [[ -z $genome ]]; then
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
  python3 "$gen" "$work" --scale quick >/dev/null 2>&1 || exit 1
  genome=$work/genome.fa
fi
python3 "$here/check_seqkit_locate.py" "$seqcut" "$genome"
