#!/bin/sh
# Packs a small tree for the extraction tests: nested folders, a read-only file, a fixed time.
set -eu
out=$1 sevenzz=$2
work=$(dirname "$out")/layout
rm -rf "$work" "$out"
mkdir -p "$work/sub/deeper"
printf 'nested\n' >"$work/sub/deeper/nested.txt"
printf 'read only\n' >"$work/readonly.txt"
chmod 444 "$work/readonly.txt"
touch -d '2020-01-02 03:04:05 UTC' "$work/sub/deeper/nested.txt" "$work/readonly.txt"
(cd "$work" && "$sevenzz" a -t7z -bso0 -bsp0 "$out" readonly.txt sub)
chmod -R u+w "$work"
