#!/usr/bin/env bash
# The text check passes a tree whose texts speak of this computer (with the
# allowed data formats and comments that name the Mac) and refuses each
# planted text that names the Mac, macOS, System Settings, Apple alarms or the
# Apple ID, wherever the literal stands.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-texts"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tree <file> <text>: a fresh tree of good texts plus <text> appended to <file>.
tree() {
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/app" "$tmp/src/core/messages" "$tmp/src/ui/qml"
  cat >"$tmp/src/app/replies.cpp" <<'CPP'
#include "core/ask/apple_answerer.hpp"  // a file name, not a text
// On the Mac this opened System Settings; here it opens the folder.
/* Apple alarms fire on their own there. */
constexpr long kBig = 1'000'000;
constexpr char kQuote = '"';
const char* kRaw = R"x(raw "text" on this computer)x";
std::string dashboard() { return "\U0001F4BB Dashboard opened on this computer."; }
CPP
  cat >"$tmp/src/core/messages/chat_db.cpp" <<'CPP'
// The service the Messages database records.
bool preferred(const std::string& service) { return service == "iMessage"; }
CPP
  cat >"$tmp/src/ui/qml/Page.qml" <<'QML'
import QtQuick
// Was: "Keeps the Mac awake".
Text { text: "Keeps this computer awake while plugged in."; color: 'red' }
QML
  if [ $# -eq 2 ]; then
    printf '%s\n' "$2" >>"$tmp/src/$1"
  fi
}

fail=0
tree
if ! "$check" "$tmp/src" >/dev/null; then
  echo "FAIL: a tree of Linux texts was refused:"
  "$check" "$tmp/src" || true
  fail=1
fi

while IFS='|' read -r file line; do
  tree "$file" "$line"
  if "$check" "$tmp/src" >/dev/null 2>&1; then
    echo "FAIL: not refused: $file: $line"
    fail=1
  fi
done <<'CASES'
app/replies.cpp|std::string a() { return "💻 Dashboard opened on your Mac."; }
app/replies.cpp|std::string b() { return "The dashboard waits until you unlock your " "Mac."; }
app/replies.cpp|const char* c = "Click Allow when macOS asks to let Quenbo control Messages.";
app/replies.cpp|const char* d = "Add Quenbo in System Settings → Privacy & Security.";
app/replies.cpp|const char* e = R"(Without Apple alarms)";
app/replies.cpp|const char* f = "Enter your phone number or Apple ID in Settings.";
app/replies.cpp|const char* g = "x-apple.systempreferences:com.apple.preference.security";
app/replies.cpp|constexpr long kAfter = 2'000; const char* h = "Apple's own alarms still fire.";
app/replies.cpp|constexpr char kAfterChar = '"'; const char* i = "Keeps the Mac awake.";
app/replies.cpp|const char* j = "iMessage alerts off.";
core/messages/chat_db.cpp|const char* k = "Text yourself from your iPhone.";
ui/qml/Page.qml|Text { text: "Add number or Apple ID" }
ui/qml/Page.qml|Text { text: 'Open when macOS asks' }
ui/qml/Page.qml|Button { text: ["", "Open Full Disk Access"][1] }
CASES

# The allowed data format is allowed only where it is one.
tree app/replies.cpp 'const char* service = "iMessage";'
if "$check" "$tmp/src" >/dev/null 2>&1; then
  echo "FAIL: a data format's literal was allowed outside its file"
  fail=1
fi

exit $fail
