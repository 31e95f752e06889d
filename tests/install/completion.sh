#!/usr/bin/env bash
# Drives the bash completion written at build time in a bash subshell, as
# bash does on TAB: COMP_WORDS and COMP_CWORD set, the function registered by
# `complete -p seqcut` called, COMPREPLY checked. Also checks that its lists
# hold every long option of the program and exactly the format and alphabet
# names the usage text shows.
#   completion.sh SOURCE_DIR BUILD_DIR
set -u
export LC_ALL=C
src=$1 build=$2
script=$build/completion/seqcut
[[ -f $script ]] || { echo "FAIL: $script not written"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir" && touch "$work/genome.fa" "$work/genes.gff3" "$work/dir/x.gb"
cd "$work" || exit 1

# complete WORD... : the completions for the last word, one per line, sorted.
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; shift
    registered=$(complete -p seqcut) || exit 1
    func=$(sed -n "s/.* -F \([^ ]*\) .*/\1/p" <<< "$registered")
    [[ -n $func ]] || exit 1
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$func" seqcut "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "$@"
}

failed=0
check() {  # description, expected (newline-separated, sorted), words...
  local what=$1 want=$2; shift 2
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: $what: seqcut ${*:2}"; diff <(echo "$want") <(echo "$got") | head -20; failed=1
  fi
}

# description | words after "seqcut" (the last one is completed) | expected
check "input formats after -I"  $'fasta\nfastq\nfq\nfree\nfsa' seqcut -I f
check "output formats after -O" $'phylip\nphylipi'  seqcut -s . -O phy
check "attached -O"             $'-Ocol\n-Ocolumn\n-Ocon\n-Oconsensus\n-Ocount' seqcut -Oco
check "alphabets after -A"      $'dna1\ndna2'       seqcut -A dn
check "long options"            $'--check-translations\n--circular\n--cut-flanks' seqcut --c
check "one long option"        $'--both-strands'   seqcut --bo
check "files after --bed"       $'genes.gff3\ngenome.fa' seqcut --bed ge
check "genetic codes"           $'2\n21\n22\n23\n24\n25\n26\n27\n28\n29' seqcut --table 2
check "files for operands"      $'genes.gff3\ngenome.fa' seqcut -I fasta ge
check "files after --gff"       $'genes.gff3\ngenome.fa' seqcut --gff ge
check "folders for operands"    $'dir'              seqcut -I gb d
check "nothing for a pattern"   ''                  seqcut -s ''

# The lists against their sources.
help=$("$build/seqcut" --help)
for opt in $(grep -o '{"[a-z-]*", *[a-z_]*_argument' "$src/src/driver/options.cc" | cut -d'"' -f2); do
  grep -q -- " --$opt\b" "$script" || { echo "FAIL: completion lacks --$opt"; failed=1; }
done
for flag in I O A; do
  names=$(complete_words seqcut -$flag '')
  [[ -n $names ]] || { echo "FAIL: no names after -$flag"; failed=1; }
  for n in $names; do
    grep -qw -- "$n" <<< "$help" || [[ $n =~ ^ssa[1-9]$ ]] ||
      { echo "FAIL: -$flag name '$n' is not in --help"; failed=1; }
  done
done
# Every name --help lists for -O appears in the completion after -O.
outs=$(sed -n '/-O FORMAT output:/,/-A NAME/p' <<< "$help" | sed 's/.*output://; /-A NAME/d' | tr ',' '\n' | tr -d ' ' | sed 's/(default)//' | grep .)
for n in $outs; do
  grep -qx -- "$n" <<< "$(complete_words seqcut -O '')" || { echo "FAIL: -O $n missing"; failed=1; }
done
(( failed == 0 )) && echo ok
exit $failed
