#!/bin/bash
# Packs one archive per hostile item name, each beside a harmless good.txt: names that climb out of
# the target folder, start at a root, name a drive or carry a colon, or use a component of dots.
#   make-hostile-archives.sh OUTDIR 7ZZ
# Writes OUTDIR/hostile-<n>.7z for n = 0.. in the order of the names below (the tests use it).
set -eu
out=$1 sevenzz=$2
names=('../escaped-0.txt' 'sub/ ../escaped-1.txt' '/escaped-2.txt' '//server/share/escaped-3.txt' 'C:\escaped-4.txt'
       'C:escaped-5.txt' 'sub/../../escaped-6.txt' 'sub:escaped-7.txt' '.../escaped-8.txt' '. ./escaped-9.txt')
work="$out/hostile-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf 'good\n' >good.txt
printf 'escaped\n' >escaped.txt
for i in "${!names[@]}"; do
    rm -f "$out/hostile-$i.7z"
    "$sevenzz" a -t7z -bso0 -bsp0 "$out/hostile-$i.7z" escaped.txt good.txt
    "$sevenzz" rn -bso0 -bsp0 "$out/hostile-$i.7z" escaped.txt "${names[$i]}"
done
rm -rf "$work"
