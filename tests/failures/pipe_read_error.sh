#!/usr/bin/env bash
# A read error on the pipe between the decoding thread and the reader (EIO
# injected by strace into the third read of that pipe) ends the run with
# "Cannot read NAME: Input/output error" and status 2, at once: the decoder,
# blocked on the full pipe, must not be waited for.
#   pipe_read_error.sh SEQCUT
set -u
seqcut=$1
command -v strace >/dev/null || { echo "skipped: strace not found"; exit 77; }
command -v gzip >/dev/null || { echo "skipped: gzip not found"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# 9 MB of plain bytes from 27 kB of gzip: far more than the pipe holds.
python3 -c "import sys; sys.stdout.write('>a\n' + ('A' * 60 + '\n') * 150000)" | gzip -c > big.fa.gz
args=(-I fasta -O length -w big.fa.gz)

# Which read of the main thread is its first on the pipe (strace counts
# every thread's calls apart; the loader's reads come first).
strace -f -y -e trace=read -o trace.log "$seqcut" "${args[@]}" > /dev/null 2>&1 ||
  { echo "skipped: strace cannot trace here"; exit 77; }
main=$(awk 'NR == 1 { print $1 }' trace.log)
first=$(awk -v m="$main" '$1 == m && /read\(/ { n++; if (/pipe:\[/) { print n; exit } }' trace.log)
[[ -n $first ]] || fail "no read of the pipe in the trace: $(head -c 2000 trace.log)"

timeout 30 strace -f -o /dev/null -e trace=read -e inject=read:error=EIO:when=$((first + 2)) \
  "$seqcut" "${args[@]}" > out.txt 2> err.txt
status=$?
(( status != 124 )) || fail "the run hangs after the read error"
(( status == 2 )) || fail "status $status, want 2 (stderr: $(cat err.txt))"
[[ $(< err.txt) == "Error: Cannot read big.fa.gz: Input/output error" ]] || fail "stderr: $(cat err.txt)"
[[ ! -s out.txt ]] || fail "the record cut short by the error was written: $(head -c 200 out.txt)"
echo ok
