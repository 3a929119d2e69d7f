#pragma once

// A database that refuses writes, as a full disk or a damaged file would:
// triggers that abort the inserts a test names.

#include <atomic>
#include <string>

#include "core/store/app_store.hpp"

namespace pavisk::testing {

// From now on every insert into `table` fails with `error` ("disk full"), or
// only the rows for which `when` (an SQL condition on NEW) holds. Returns the
// refusal's name, for allowInserts.
inline std::string refuseInserts(AppStore& store, const std::string& table,
                                 const std::string& when = "1",
                                 const std::string& error = "disk full") {
  static std::atomic<int> counter{0};
  const std::string name = "refuse_" + std::to_string(counter++);
  store.database().write([&](Connection& c) {
    c.execute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + table + " WHEN " + when +
              " BEGIN SELECT RAISE(ABORT, '" + error + "'); END");
  });
  return name;
}

// Takes back the refusal `name` that refuseInserts made: the database
// recovers.
inline void allowInserts(AppStore& store, const std::string& name) {
  store.database().write([&](Connection& c) { c.execute("DROP TRIGGER " + name); });
}

// Every write of the setting `key` fails.
inline void refuseSetting(AppStore& store, const std::string& key) {
  refuseInserts(store, "settings", "NEW.key = '" + key + "'");
}

}  // namespace pavisk::testing
