#!/usr/bin/env bash
# The screenshot tool writes every view, light and dark, as non-empty PNG
# files 330 pixels wide and between 300 and 580 high (the Settings window
# 440 by 520), and the tray icon's states as 64-pixel squares.
set -euo pipefail
tool=${1:?usage: screenshots_test.sh <quenbo-screenshots>}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$tool" "$out" >"$out/list.txt"
count=0
trays=0
while read -r path size; do
  [[ -s $path ]] || { echo "empty: $path"; exit 1; }
  # Tray icons: 64 pixels square.
  if [[ $(basename "$path") == tray-* ]]; then
    [[ $size == 64x64 ]] || { echo "tray icon $size: $path"; exit 1; }
    trays=$((trays + 1))
    continue
  fi
  width=${size%x*}
  height=${size#*x}
  count=$((count + 1))
  # The Settings window has a fixed size of its own.
  if [[ $(basename "$path") == settings-window-* ]]; then
    [[ $size == 440x520 ]] || { echo "size $size: $path"; exit 1; }
    continue
  fi
  [[ $width == 330 ]] || { echo "width $width: $path"; exit 1; }
  ((height >= 300 && height <= 580)) || { echo "height $height: $path"; exit 1; }
done <"$out/list.txt"
# 38 of the main face (the row, snooze, tag, Today, Links and Notes menus
# open among them), 12 of the settings face (one with a choice menu open, one
# with quiet hours just switched on), 8 of the Settings window, 2 of the
# setup checklist and 12 of the walkthrough (one while the handle is typed).
((count == 72)) || { echo "expected 72 pictures, got $count"; exit 1; }
for name in {today,links,notes,snooze,tag,settings-chip}-menu-{light,dark} empty-{today,links}-{light,dark} \
    {settings-quiet-on,onboarding-typing}-{light,dark}; do
  [[ -s $out/$name.png ]] || { echo "missing $name.png"; exit 1; }
done
((trays == 8)) || { echo "expected 8 tray icons, got $trays"; exit 1; }
