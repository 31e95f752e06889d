#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs what was installed: the
# program (--version, a small conversion), the manual page through man and
# mandoc's checker, and the completion file's presence.
#   install.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in bin/seqcut share/man/man1/seqcut.1.gz share/doc/seqcut/copyright share/bash-completion/completions/seqcut; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done
[[ -x $prefix/bin/seqcut ]] || fail "bin/seqcut not executable"

version=$("$prefix/bin/seqcut" --version) || fail "--version status $?"
[[ $version == "seqcut "* ]] || fail "--version printed '$version'"

got=$(printf '>r1 first\nACGTAC\nGT\n>r2\nTTTT\n' | "$prefix/bin/seqcut" -I fasta -O tab -w)
want=$'r1\tACGTACGT\t\tfirst\nr2\tTTTT\t\t'
[[ $got == "$want" ]] || fail "conversion gave: $got"

page=$prefix/share/man/man1/seqcut.1.gz
for tool in man mandoc; do
  command -v $tool >/dev/null || { echo "skipped: $tool not found"; exit 77; }
done
lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
[[ -z $lint ]] || fail "mandoc -Tlint: $lint"
text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l status $?"
for want in NAME SYNOPSIS OPTIONS FORMATS "EXIT STATUS" EXAMPLES --shard --progress fastq; do
  grep -q -- "$want" <<< "$text" || fail "man page shows no '$want'"
done
# Every long option of the program is documented.
for opt in $(grep -o '{"[a-z-]*", *[a-z_]*_argument' "$src/src/driver/options.cc" | cut -d'"' -f2); do
  grep -q -- "--$opt" <<< "$text" || fail "man page does not document --$opt"
done
echo ok
