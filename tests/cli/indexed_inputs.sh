# Sourced by run_case.sh and run_table.sh, which set $prog.
# SEQCUT_INDEXED=plain or bgzf: every FASTA or FASTQ input named on the
# command line is indexed first (bgzf: recompressed by bgzip under its own
# name), so that the run reads it through its index where it can; the bytes
# written must be the same.
index_inputs() {
  local mode=${SEQCUT_INDEXED:-} a
  [[ -z $mode ]] && return 0
  if [[ $mode == bgzf ]] && ! command -v bgzip >/dev/null; then echo "skipped: bgzip not found"; exit 77; fi
  # --shard splits plain files only.
  if [[ $mode == bgzf && " $* " == *" --shard "* ]]; then echo "skipped: --shard reads no BGZF"; exit 77; fi
  for a in "$@"; do
    [[ -f $a ]] || continue
    case $(head -c 1 "$a") in '>'|'@') ;; *) continue ;; esac
    if [[ $mode == bgzf ]]; then bgzip -c "$a" > "$a.bgzf" && mv "$a.bgzf" "$a"; fi
    "$prog" --index "$a" 2>/dev/null
  done
  return 0
}
