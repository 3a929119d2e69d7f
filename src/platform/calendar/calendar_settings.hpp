#pragma once

// What the store knows of accounts and collections beyond their items:
//
//   <root>/quenbo-calendars.json               account types and titles, each
//                                              collection's entity type, type and
//                                              read-only flag, and the defaults
//                                              (.quenbo-calendars.json when made
//                                              in a folder of collections)
//   <root>/<account>/<collection>/displayname  the collection's title
//   <root>/<account>/<collection>/color        "#rrggbb" or "#rrggbbaa"
//
// The title and colour live in the files other calendar programs read; the
// rest is this store's own. Callers serialise access (the store's lock).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

struct AccountSettings {
  SourceType type = SourceType::local;
  std::string title;
};

struct CollectionSettings {
  std::string title;
  std::optional<CalendarColor> color;
  std::optional<EntityType> entityType;  // absent: from the items it holds
  std::optional<CalendarType> type;      // absent: from its account's type
  bool readOnly = false;
  bool readOnlySet = false;  // false: read-only when its type is
};

// The type of the calendars of an account of type `t`.
CalendarType calendarTypeFor(SourceType t);

class CalendarSettings {
 public:
  explicit CalendarSettings(std::filesystem::path root);

  // Reads the settings file again: quenbo-calendars.json, else
  // .quenbo-calendars.json. A missing one reads as empty. One that
  // cannot be read or parsed (or nests too deep, or is too large) is logged
  // once and left as it is: until it reads again, the settings read as
  // empty and no change is saved over it.
  void load();
  // Throws CalendarStoreError (io) naming the cause while the settings file
  // cannot be read: nothing may be saved over it.
  void requireWritable() const;
  // Writes the settings file (after requireWritable): the one that was
  // read, else a new one, a dot-file when `hideNewFile` said so. Throws
  // CalendarStoreError (io).
  void save() const;
  // Whether a settings file made from now on is a dot-file (in a folder of
  // collections, where other programs take every other name for one).
  void hideNewFile(bool hidden) { hideNewFile_ = hidden; }

  // The account folders the settings name.
  std::vector<std::string> accountNames() const;

  // An account folder's settings; without any, a local account named after
  // its folder.
  AccountSettings account(const std::string& dir) const;
  // A collection's title and colour (from its files) and settings; without a
  // displayname file, the title is the folder's name.
  CollectionSettings collection(const std::string& id) const;
  // The default calendar as the settings name it (it may be gone since).
  std::optional<std::string> defaultCalendar(EntityType type) const;

  // Changes kept until save().
  void setAccount(const std::string& dir, SourceType type, const std::string& title);
  void addCollection(const std::string& id, EntityType entityType);
  // The entity type of a collection already there; its other settings stay.
  void setCollectionEntityType(const std::string& id, EntityType entityType);
  void setCollectionReadOnly(const std::string& id, bool readOnly);
  void setDefaultCalendar(EntityType type, const std::string& id);

  // Writes a collection's displayname and color files where they differ
  // (no colour: no color file). Throws std::system_error.
  void writeTitleAndColor(const std::string& id, const std::string& title,
                          const std::optional<CalendarColor>& color) const;

 private:
  nlohmann::json entry(const char* group, const std::string& key) const;
  // The object under `group` and `key`, made (in place of anything else) when
  // missing.
  nlohmann::json& entryToChange(const char* group, const std::string& key);

  std::filesystem::path file() const;

  std::filesystem::path root_;
  // The file read last; empty when there was none.
  std::string fileName_;
  bool hideNewFile_ = false;
  nlohmann::json settings_ = nlohmann::json::object();
  // Why the file could not be read; empty when it could (or is missing).
  std::string unreadable_;
};

}  // namespace pavisk::calendar_detail
