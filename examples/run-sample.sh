#!/usr/bin/env bash
# Runs tallo on a scratch copy of the sample board and shows what it leaves:
# the files, the count file's records and the bulletin as UTF-8 text.
# Usage: examples/run-sample.sh path/to/tallo
set -euo pipefail
tallo=$(realpath "${1:?usage: $0 path/to/tallo}")
sample=$(dirname "$(realpath "$0")")/board
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallo-sample.XXXXXX")
cp "$sample"/* "$scratch"/
cd "$scratch"
"$tallo"
echo
echo "== $scratch after the run"
ls -l
echo
echo "== tallo.dat, one 26-byte record a line"
od -A d -v -w26 -t x1z tallo.dat
echo
echo "== Tallo.txt (code page 437 shown as UTF-8)"
iconv -f CP437 -t UTF-8 Tallo.txt | tr -d '\r'
