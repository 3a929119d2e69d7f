#!/usr/bin/env bash
# The plain-text check passes views whose texts from the model are drawn as
# plain text and refuses each planted way of drawing such a text as markup.
set -euo pipefail
check=${1:?usage: check_qml_text_test.sh <check-qml-text>}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# view <body>: a folder holding one view whose root item holds <body>.
view() {
  rm -rf "$tmp/qml"
  mkdir -p "$tmp/qml"
  printf 'import QtQuick\nimport QtQuick.Controls\n\n// A row.\nItem {\n    id: row\n    property var entry\n%s\n}\n' \
    "$1" >"$tmp/qml/Row.qml"
}

fail=0
passes() {
  view "$2"
  if ! "$check" "$tmp/qml" >/dev/null; then
    echo "FAIL: refused $1"
    fail=1
  fi
}
refuses() {
  view "$2"
  if "$check" "$tmp/qml" >/dev/null; then
    echo "FAIL: passed $1"
    fail=1
  fi
}

passes "a literal" '    Text { text: "Close filter (Esc)" }'
passes "a literal with a semicolon" '    Text { text: "a; b"; font.pixelSize: 12 }'
passes "a plain-text binding" '    Text {
        textFormat: Text.PlainText
        text: row.entry.title
    }'
passes "a plain-text label" '    Label { text: row.entry.title; textFormat: Label.PlainText }'
passes "a literal tooltip" '    ToolTip.text: "Snooze"'
passes "a button with a plain label" '    Button {
        id: b
        text: row.entry.title
        contentItem: Text { text: b.text; textFormat: Text.PlainText }
    }'
passes "a comment naming text" '    // text: row.entry.title
    Item {}'
passes "a plain text edit" '    TextEdit { text: row.entry.title; textFormat: TextEdit.PlainText }'

refuses "a bound title" '    Text {
        text: row.entry.title
        font.pixelSize: 13
    }'
refuses "a bound title over lines" '    Text {
        text: row.entry.title
              ? row.entry.title : ""
    }'
refuses "a nested bound title" '    Column {
        Row {
            Text { text: row.entry.title }
        }
    }'
refuses "a delegate title" '    Repeater {
        model: 3
        delegate: Text { text: modelData }
    }'
refuses "a rich-text binding" '    Text { text: row.entry.title; textFormat: Text.RichText }'
refuses "a bound label" '    Label { text: row.entry.title }'
refuses "a bound tooltip" '    ToolTip.text: row.entry.url'
refuses "a tooltip of the style" '    ToolTip { text: "Snooze" }'
refuses "a bound button" '    Button { text: row.entry.title }'
refuses "a menu entry set from outside" '    Component { id: entry; MenuItem { property string action } }'
refuses "a text edit of unknown format" '    TextEdit { text: row.entry.title }'
# A plain format elsewhere in the file does not count for this text.
refuses "a plain format on another object" '    Text { textFormat: Text.PlainText; text: "x" }
    Text { text: row.entry.title }'

# The check fails on a folder without views rather than passing it.
rm -rf "$tmp/qml"
mkdir -p "$tmp/qml"
if "$check" "$tmp/qml" >/dev/null 2>&1; then
  echo "FAIL: an empty folder passed"
  fail=1
fi
exit $fail
