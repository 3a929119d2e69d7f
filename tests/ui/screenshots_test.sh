#!/usr/bin/env bash
# The screenshot tool writes every view, light and dark, as non-empty PNG
# files 330 pixels wide and between 300 and 580 high.
set -euo pipefail
tool=${1:?usage: screenshots_test.sh <quenbo-screenshots>}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$tool" "$out" >"$out/list.txt"
count=0
while read -r path size; do
  [[ -s $path ]] || { echo "empty: $path"; exit 1; }
  width=${size%x*}
  height=${size#*x}
  [[ $width == 330 ]] || { echo "width $width: $path"; exit 1; }
  ((height >= 300 && height <= 580)) || { echo "height $height: $path"; exit 1; }
  count=$((count + 1))
done <"$out/list.txt"
((count == 26)) || { echo "expected 26 pictures, got $count"; exit 1; }
