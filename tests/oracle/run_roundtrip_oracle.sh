#!/usr/bin/env bash
# Every GenBank and EMBL file of Biopython's and EMBOSS's test data written
# whole as GenBank and as EMBL by seqcut and read back by Biopython: the same
# keys, locations, qualifiers and letters as Biopython's reading of the
# original (check_roundtrip.py). Usage: run_roundtrip_oracle.sh SEQCUT
# Exit status 77 (skipped) when no python3 with Biopython or neither test
# data set is installed (Debian: python-biopython-doc, emboss-test).
set -u
seqcut=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/biopython.sh"
dirs=()
for dir in /usr/share/doc/python-biopython-doc/Tests/GenBank /usr/share/doc/python-biopython-doc/Tests/EMBL \
           /usr/share/EMBOSS/test; do
  [[ -d $dir ]] && dirs+=("$dir")
done
(( ${#dirs[@]} )) || { echo "skipped: no test data (Debian: python-biopython-doc, emboss-test)"; exit 77; }
"$python" "$here/check_roundtrip.py" "$seqcut" "${dirs[@]}"
