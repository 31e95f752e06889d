# Sourced by the oracle scripts that compare with Biopython: sets `python` to
# a python3 that has Biopython (the one on PATH, else Debian's), or ends the
# script as skipped (status 77) when there is none.
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import Bio' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [[ -z $python ]]; then
  echo "skipped: no python3 with Biopython (Debian: python3-biopython)"
  exit 77
fi
