#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its Depends and its contents
# with dpkg-deb, unpacks it with dpkg -x into a temporary folder and runs the
# program from there.
#   deb.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
for tool in dpkg-deb dpkg cpack; do
  command -v $tool >/dev/null || { echo "skipped: $tool not found"; exit 77; }
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$work"/out/seqcut_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "no single seqcut_*.deb: ${debs[*]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == seqcut ]] || fail "Package field"
depends=$(dpkg-deb -f "$deb" Depends)
# The package names in Depends, one a line, without version constraints.
names=$(tr ',' '\n' <<< "$depends" | sed 's/(.*//; s/ //g')
# Every library the program itself needs comes from a package Depends names
# (the libraries those need are their packages' own dependencies).
for needed in $(objdump -p "$build/seqcut" | awk '$1 == "NEEDED" {print $2}'); do
  lib=$(ldd "$build/seqcut" | awk -v n="$needed" '$1 == n {print $3}')
  [[ -n $lib ]] || continue
  pkg=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null) || continue
  pkg=${pkg%%:*}
  grep -Fxq -- "$pkg" <<< "$names" || fail "Depends '$depends' lacks $pkg (for $lib)"
done
! grep -Fxq ncompress <<< "$names" || fail "Depends names ncompress, which nothing runs"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/seqcut ./usr/share/man/man1/seqcut.1.gz ./usr/share/doc/seqcut/copyright \
         ./usr/share/bash-completion/completions/seqcut; do
  grep -q " $f\$" <<< "$contents" || fail "package lacks $f"
done
grep -q unit_tests <<< "$contents" && fail "package holds the unit tests"

dpkg -x "$deb" "$work/root" || fail "dpkg -x"
readelf -S "$work/root/usr/bin/seqcut" | grep -q '\.debug_info' && fail "the packaged program keeps its debug information"
[[ $("$work/root/usr/bin/seqcut" --version) == "seqcut "* ]] || fail "unpacked seqcut --version"
got=$(printf '>a\nGGAATTCC\n' | "$work/root/usr/bin/seqcut" -A dna2 -I fasta -O raw -s GAATTC)
[[ $got == GAATTC ]] || fail "unpacked seqcut gave '$got'"
echo ok
