#!/usr/bin/env bash
# The progress line: shown on a terminal (a pseudo-terminal made by
# util-linux `script`) for a run that lasts more than a second, and cleared at
# the end, with the bytes read from a pipe counted; never when standard output
# is that same terminal (it would overwrite the output); never when standard
# error is not a terminal, unless --progress asks, which then writes plain
# lines every few seconds; never with --no-progress.
#   progress.sh SEQCUT
set -u
seqcut=$1
command -v script >/dev/null || { echo "skipped: script not found"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# A FASTA producer that pauses, so the run lasts more than a second. It
# writes more than a pipe holds (64 KiB) before the pause, so the pause only
# begins once seqcut is running and reading: a slow start (a loaded machine,
# a sanitizer build) cannot swallow it.
cat > slow.sh <<'END'
records() { for ((i = 0; i < $1; i++)); do printf '>r%d\n%s\n' $i ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT; done; }
records 1000; sleep 1.3; records 3000
END
printf '>r1\nACGT\n' > short.fa

# on_terminal ARGS...: what seqcut wrote on a terminal standard error (its
# standard output goes to out.txt).
on_terminal() {
  script -qfec "bash slow.sh | '$seqcut' -I fasta -O count -w $* > out.txt" /dev/null < /dev/null
}

# On a terminal: at least one line, the last thing written is its erasure.
shown=$(on_terminal) || fail "status $? on a terminal"
[[ $(< out.txt) == 4000 ]] || fail "output on a terminal: $(< out.txt)"
# From a pipe: records and the rate of the bytes read, which are counted.
grep -q $'\rseqcut: [0-9]* records, [0-9.]* [KMG]iB/s' <<< "$shown" ||
  fail "no progress line on a terminal: $(cat -v <<< "$shown")"
[[ $shown == *$'\033[K\r\033[K' ]] || fail "the line is not cleared at the end: $(cat -v <<< "$shown")"

# --no-progress: nothing on the terminal.
quiet=$(on_terminal --no-progress) || fail "status $? with --no-progress"
[[ -z $quiet ]] || fail "--no-progress wrote: $(cat -v <<< "$quiet")"

# A short run on a terminal: nothing.
short=$(script -qfec "'$seqcut' -I fasta -O count -w short.fa > out.txt" /dev/null < /dev/null)
[[ -z $short ]] || fail "a short run wrote: $(cat -v <<< "$short")"

# Standard output on the same terminal: no line drawn over the output.
same=$(script -qfec "bash slow.sh | '$seqcut' -I fasta -O count -w" /dev/null < /dev/null) ||
  fail "status $? with both on the terminal"
[[ ${same//$'\r'/} == $'4000' ]] || fail "output on the same terminal: $(cat -v <<< "$same")"

# Standard error not a terminal: nothing, so logs stay clean.
bash slow.sh | "$seqcut" -I fasta -O count -w > out.txt 2> err.txt || fail "status $? piped"
[[ ! -s err.txt ]] || fail "piped run wrote: $(cat -v err.txt)"
# ... unless --progress asks: then plain lines every few seconds, no frames.
sed 's/sleep 1.3/sleep 5.5/' slow.sh > slower.sh
bash slower.sh | "$seqcut" --progress -I fasta -O count -w - > out.txt 2> err.txt || fail "status $? forced"
grep -q '^seqcut: [0-9]* records, [0-9.]* [KMG]iB/s$' err.txt || fail "--progress wrote no line: $(cat -v err.txt)"
! grep -q $'[\r\033]' err.txt || fail "--progress drew frames into a file: $(cat -v err.txt)"
echo ok
