# Sourced by the oracle scripts that check seqcut against either of two
# peers on the data of make_regions.py: `need_a_peer PEER1 PEER2 PACKAGES`
# sets have_PEER1 and have_PEER2 (1 or 0) and skips (77) when neither is
# found; `work_on_regions_data` makes the data in a folder of its own and
# moves there; `check WHAT A B` compares two files, counting in `failed`.
need_a_peer() {
  local a=$1 b=$2 packages=$3
  printf -v "have_$a" %d "$(command -v "$a" >/dev/null && echo 1 || echo 0)"
  printf -v "have_$b" %d "$(command -v "$b" >/dev/null && echo 1 || echo 0)"
  if ! command -v "$a" >/dev/null && ! command -v "$b" >/dev/null; then
    echo "skipped: neither $a nor $b found (Debian: $packages)"
    exit 77
  fi
  [[ -x /usr/bin/python3 ]] || { echo "skipped: no /usr/bin/python3"; exit 77; }
}

work_on_regions_data() {
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
  /usr/bin/python3 "$here/make_regions.py" "$work" || exit 1
  cd "$work" || exit 1
}

failed=0
check() {  # description, file a, file b
  if [[ -s $2 ]] && cmp -s "$2" "$3"; then
    echo "ok: $1 ($(wc -l < "$2") lines)"
  else
    echo "FAILED: $1"
    diff <(head -c 100000 "$2") <(head -c 100000 "$3") | head -10
    failed=1
  fi
}
