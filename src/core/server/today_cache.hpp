#pragma once

// The encoded home page kept between requests, so that an unchanged answer is
// not worked out again. An entry holds the page's text after its "date"
// member (the only part that moves with every second) and is served only
// while everything the page was made from is as it was:
//   - the item store's change count and the app database's change stamp,
//     read before the page was made (a change after them makes them differ);
//   - the health file's bytes and modification time;
//   - the day and the hour of the greeting;
//   - the instants at which a part of the page turns over on its own (an item
//     falling overdue, an event ending or coming into the week, a bookmark
//     leaving the week): the entry is valid from the instant it was made for
//     until the first of them.
// One lock guards the entry; the text is handed out as a shared, immutable
// string, so the lock is held only to compare and copy a pointer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/store/database.hpp"
#include "support/date.hpp"

namespace pavisk {

// The health file as the page's import reads it: its bytes and when it was
// last modified. Absent parts (no file, unreadable) compare equal to each
// other, which is right: the import does nothing then.
struct HealthFileState {
  std::optional<std::string> bytes;
  std::optional<std::int64_t> modified;  // nanoseconds of the file clock
  bool operator==(const HealthFileState&) const = default;

  static HealthFileState read(const std::filesystem::path& file);
};

class TodayCache {
 public:
  struct Key {
    std::uint64_t items = 0;
    Database::ChangeStamp database;
    HealthFileState health;
    Date dayStart;
    int hour = 0;
    bool operator==(const Key&) const = default;
  };

  // The text kept for `key` when `now` lies in its entry's span.
  std::shared_ptr<const std::string> find(const Key& key, Date now) const;
  // Keeps `text` for `key` over [from, until); an empty span keeps nothing.
  void keep(Key key, Date from, Date until, std::shared_ptr<const std::string> text);

  // Whether the health file in that state has been imported and the database
  // has not changed since (a change might have overwritten what it holds).
  bool imported(const HealthFileState& file, const Database::ChangeStamp& database) const;
  void markImported(HealthFileState file, Database::ChangeStamp database);

 private:
  struct Entry {
    Key key;
    Date from;
    Date until;
    std::shared_ptr<const std::string> text;
  };
  struct Import {
    HealthFileState file;
    Database::ChangeStamp database;
  };

  mutable std::mutex mutex_;
  std::optional<Entry> entry_;
  std::optional<Import> import_;
};

}  // namespace pavisk
