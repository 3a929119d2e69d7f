#!/usr/bin/env bash
# The layer check passes a tree whose includes go down and refuses each kind of
# wrong-way include.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tree <file> <line>: a fresh tree of allowed includes plus one line in <file>.
tree() {
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/support" "$tmp/src/model" "$tmp/src/core/store" \
    "$tmp/src/core/sync" "$tmp/src/ports" "$tmp/src/platform/calendar" "$tmp/src/app"
  echo '#include <string>' >"$tmp/src/support/text.hpp"
  echo '#include "support/text.hpp"' >"$tmp/src/model/item.hpp"
  echo '#include "support/text.hpp"' >"$tmp/src/ports/calendar_store.hpp"
  printf '#include "model/item.hpp"\n#include "ports/calendar_store.hpp"\n' >"$tmp/src/core/store/store.hpp"
  echo '#include "core/store/store.hpp"' >"$tmp/src/core/sync/sync.hpp"
  echo '#include "ports/calendar_store.hpp"' >"$tmp/src/platform/calendar/vdir.hpp"
  printf '#include "core/sync/sync.hpp"\n#include "platform/calendar/vdir.hpp"\n' >"$tmp/src/app/main.cpp"
  if [ $# -eq 2 ]; then
    mkdir -p "$(dirname "$tmp/src/$1")"
    echo "$2" >>"$tmp/src/$1"
  fi
}

fail=0
tree
if ! "$check" "$tmp/src" >/dev/null; then
  echo "FAIL: a tree of downward includes was refused"
  fail=1
fi

# The dashboard server's one HTTP translation unit may include Beast and Asio.
tree core/server/http_server.cpp '#include <boost/beast/http.hpp>'
if ! "$check" "$tmp/src" >/dev/null; then
  echo "FAIL: Beast in core/server/http_server.cpp was refused"
  fail=1
fi

while IFS='|' read -r file line; do
  tree "$file" "$line"
  if "$check" "$tmp/src" >/dev/null; then
    echo "FAIL: not refused: $file: $line"
    fail=1
  fi
done <<'CASES'
support/text.hpp|#include "model/item.hpp"
model/item.hpp|#include "core/store/store.hpp"
core/store/store.hpp|#include "core/sync/sync.hpp"
core/store/store.hpp|#include "platform/calendar/vdir.hpp"
platform/calendar/vdir.hpp|#include "model/item.hpp"
ports/calendar_store.hpp|#include "model/item.hpp"
core/sync/sync.hpp|#include "app/model.hpp"
core/sync/sync.hpp|#include <QObject>
core/store/store.hpp|#include <curl/curl.h>
core/server/local_server.cpp|#include <boost/beast/http.hpp>
core/server/http_server.hpp|#include <boost/asio/io_context.hpp>
core/server/http_server.cpp|#include <curl/curl.h>
core/unranked/x.hpp|#include <string>
CASES

exit $fail
