/*
 * Loads, edits and saves the JSON settings file in the calendar root, and handles the title and
 * colour files in each collection's folder. load() picks the file and notes in unreadable_ why it
 * could not be used; save() refuses while that is set, so the file is not replaced by empty
 * settings. The setters change settings_ in memory and need a save() to last, whereas
 * writeTitleAndColor() writes to disk at once. Settings of the wrong JSON type are read as if
 * absent.
 */
#include "platform/calendar/calendar_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "support/core_log.hpp"
#include "support/name_table.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The casts are needed because isspace() is undefined for negative char values, which bytes of
// UTF-8 text can be. Text of nothing but whitespace becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
    s.pop_back();
  }
  size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])) != 0) {
    ++start;
  }
  return s.substr(start);
}

// Takes "#rrggbb" or "#rrggbbaa", with whitespace around it allowed. "#ff8000" gives red 1.0,
// green 128/255 (about 0.502), blue 0 and, with no alpha digits, alpha 1.0.
std::optional<CalendarColor> parseColor(const std::string& text) {
  std::string t = trimmed(text);
  // The length test comes first, so t[0] exists; the digit test means std::stoi below gets only
  // hexadecimal pairs and cannot throw.
  if ((t.size() != 7 && t.size() != 9) || t[0] != '#' ||
      !std::all_of(t.begin() + 1, t.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  auto channel = [&](size_t at) { return std::stoi(t.substr(at, 2), nullptr, 16) / 255.0; };
  CalendarColor c{channel(1), channel(3), channel(5), t.size() == 9 ? channel(7) : 1.0};
  return c;
}

std::string formatColor(const CalendarColor& c) {
  // Clamping first keeps each channel at two digits: 1.2 gives 255 (ff), and 0.5 gives 127.5,
  // rounded to 128 (80).
  auto byte = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  char buf[16];
  // An opaque colour gets the short form, which parseColor() reads back as alpha 1.0.
  if (c.alpha < 1.0) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue),
                  byte(c.alpha));
  } else {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
  }
  return buf;
}

constexpr auto kSourceTypes = nameTable<SourceType>({{SourceType::local, "local"},
                                                     {SourceType::exchange, "exchange"},
                                                     {SourceType::calDAV, "calDAV"},
                                                     {SourceType::mobileMe, "mobileMe"},
                                                     {SourceType::subscribed, "subscribed"},
                                                     {SourceType::birthdays, "birthdays"}});

constexpr auto kCalendarTypes =
    nameTable<CalendarType>({{CalendarType::local, "local"},
                             {CalendarType::calDAV, "calDAV"},
                             {CalendarType::exchange, "exchange"},
                             {CalendarType::subscription, "subscription"},
                             {CalendarType::birthday, "birthday"}});

// The settings file is small; anything larger is not ours to read.
constexpr size_t kMaxSettingsSize = 4 * 1024 * 1024;
// Nothing the store writes nests deeper; deeper JSON is refused, so that
// copying and writing it back never recurse far.
constexpr int kMaxSettingsDepth = 32;

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
int jsonDepth(std::string_view text) {
  // A flat scan rather than a recursive one, so deep nesting uses no stack before it is refused.
  // {"a":[1]} gives 2, and a bracket inside a string does not count.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // Surplus closing brackets can take the depth below zero; such text is not valid JSON and
      // fails in the parser later.
      --depth;
    }
  }
  return deepest;
}

const char* defaultKey(EntityType t) {
  return t == EntityType::reminder ? "defaultReminderCalendar" : "defaultEventCalendar";
}

}  // namespace

CalendarType calendarTypeFor(SourceType t) {
  switch (t) {
    case SourceType::local:
      return CalendarType::local;
    case SourceType::exchange:
      return CalendarType::exchange;
    case SourceType::calDAV:
    case SourceType::mobileMe:
      return CalendarType::calDAV;
    case SourceType::subscribed:
      return CalendarType::subscription;
    case SourceType::birthdays:
      return CalendarType::birthday;
  }
  // Reached only by a value outside the enumerators handled above.
  return CalendarType::local;
}

CalendarSettings::CalendarSettings(fs::path root) : root_(std::move(root)) {}

// Starts from empty settings, so a reload that fails does not keep the values of an earlier one.
void CalendarSettings::load() {
  settings_ = Json::object();
  std::string problem;
  std::error_code ec;
  fileName_ = kSettingsFileName;
  // No file, or no folder at the root any more (it went, or a plain file
  // stands in its place, which whoever opened the store tells of): no
  // settings, nothing wrong with them.
  const auto noFile = [&ec] {
    // Captures ec by reference, so each call judges the most recent read.
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
  };
  std::optional<std::string> text = readFileUpTo(root_ / fileName_, kMaxSettingsSize, ec);
  // The hidden name is tried only when the visible file is absent. A visible file that exists but
  // cannot be read is reported, not bypassed.
  if (!text && noFile()) {
    fileName_ = kHiddenSettingsFileName;
    text = readFileUpTo(root_ / fileName_, kMaxSettingsSize, ec);
  }
  if (!text) {
    if (!noFile()) {
      problem = ec == std::errc::file_too_large ? "it is larger than 4 MB" : ec.message();
    } else {
      // An empty name means no file was found and lets file() choose the name for a new one.
      fileName_.clear();
    }
  } else if (jsonDepth(*text) > kMaxSettingsDepth) {
    problem = "it nests deeper than " + std::to_string(kMaxSettingsDepth) + " levels";
  } else {
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object.
    // Broken text and a valid array therefore end in the same branch below.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_object()) {
      settings_ = std::move(j);
    } else {
      problem = "it is not a JSON object";
    }
  }
  // Compared with the reason from the previous load, so repeated loads of the same bad file log it
  // once.
  if (!problem.empty() && problem != unreadable_) {
    CoreLog::record("Reading " + fileName_, calendarStoreLog(),
                    problem + "; it is left as it is and no settings are saved until it reads");
  }
  // A successful load stores an empty text here, which allows saving again.
  unreadable_ = problem;
}

void CalendarSettings::requireWritable() const {
  if (!unreadable_.empty()) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             "The calendar settings file " + file().filename().string() +
                                 " cannot be read (" + unreadable_ +
                                 "); it is left as it is and no settings can be saved until "
                                 "it can be read.");
  }
}

void CalendarSettings::save() const {
  // Stands outside the try block so that its message reaches the caller without the "Could not
  // save" wording around it.
  requireWritable();
  try {
    // dump() itself throws on text that is not valid UTF-8; that failure becomes a
    // CalendarStoreError like a failed write.
    writeFileAtomically(file(), settings_.dump(2) + "\n");
  } catch (const std::exception& e) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             std::string("Could not save the calendar settings: ") + e.what());
  }
}

// A file found by load() keeps its name, visible or hidden; hideNewFile_ matters only when none
// was found.
fs::path CalendarSettings::file() const {
  if (!fileName_.empty()) {
    return root_ / fileName_;
  }
  return root_ / (hideNewFile_ ? kHiddenSettingsFileName : kSettingsFileName);
}

std::vector<std::string> CalendarSettings::accountNames() const {
  std::vector<std::string> names;
  if (settings_.contains("accounts") && settings_["accounts"].is_object()) {
    for (const auto& [name, value] : settings_["accounts"].items()) {
      names.push_back(name);
    }
  }
  return names;
}

// Returns a copy, with an empty object for anything missing, so callers can test keys without
// checking the group. Each contains() must come before the matching [], because [] on a const Json
// requires the key to exist.
Json CalendarSettings::entry(const char* group, const std::string& key) const {
  if (settings_.contains(group) && settings_[group].is_object() && settings_[group].contains(key) &&
      settings_[group][key].is_object()) {
    return settings_[group][key];
  }
  return Json::object();
}

// Creates the group and entry as needed; a new key starts as null, and null or any other
// non-object is replaced by an object. The result refers into settings_, so changes through it are
// kept by the next save().
Json& CalendarSettings::entryToChange(const char* group, const std::string& key) {
  Json& g = settings_[group];
  if (!g.is_object()) {
    g = Json::object();
  }
  Json& e = g[key];
  if (!e.is_object()) {
    e = Json::object();
  }
  return e;
}

AccountSettings CalendarSettings::account(const std::string& dir) const {
  Json m = entry("accounts", dir);
  AccountSettings a;
  // A missing or unknown type name falls back to local, and a missing title to the folder name.
  a.type = m.contains("type") && m["type"].is_string()
               ? kSourceTypes.value(m["type"].get<std::string>()).value_or(SourceType::local)
               : SourceType::local;
  a.title = m.contains("title") && m["title"].is_string() ? m["title"].get<std::string>() : dir;
  return a;
}

// Joins two sources: the title and colour come from files in the collection's folder, the rest
// from its entry in the settings.
CollectionSettings CalendarSettings::collection(const std::string& id) const {
  CollectionSettings c;
  fs::path dir = root_ / id;
  std::optional<std::string> name = readSmallFile(dir / "displayname");
  // The id is a path below the root, so "work/home" falls back to the title "home". The fallback
  // applies only when no displayname text was read; a blank one gives an empty title.
  c.title = name ? trimmed(*name) : fs::path(id).filename().string();
  std::optional<std::string> color = readSmallFile(dir / "color");
  c.color = color ? parseColor(*color) : std::nullopt;
  Json m = entry("collections", id);
  if (m.contains("entityType") && m["entityType"].is_string()) {
    // Any text other than "reminder" counts as event; without the key the field keeps its default.
    c.entityType = m["entityType"] == "reminder" ? EntityType::reminder : EntityType::event;
  }
  c.type = m.contains("type") && m["type"].is_string()
               ? kCalendarTypes.value(m["type"].get<std::string>())
               : std::nullopt;
  // Keeps an explicit false apart from a missing setting; readOnly is false in both cases.
  c.readOnlySet = m.contains("readOnly") && m["readOnly"].is_boolean();
  c.readOnly = c.readOnlySet && m["readOnly"].get<bool>();
  return c;
}

std::optional<std::string> CalendarSettings::defaultCalendar(EntityType type) const {
  const char* key = defaultKey(type);
  if (settings_.contains(key) && settings_[key].is_string()) {
    return settings_[key].get<std::string>();
  }
  return std::nullopt;
}

void CalendarSettings::setAccount(const std::string& dir, SourceType type,
                                  const std::string& title) {
  // Replaces the whole entry, so any other keys it held are dropped.
  entryToChange("accounts", dir) = {{"type", std::string(kSourceTypes.name(type))},
                                    {"title", title}};
}

void CalendarSettings::addCollection(const std::string& id, EntityType entityType) {
  // Starts the entry afresh: a readOnly value stored earlier under the same id is lost, unlike
  // with setCollectionEntityType().
  entryToChange("collections",
                id) = {{"entityType", entityType == EntityType::reminder ? "reminder" : "event"}};
}

void CalendarSettings::setCollectionEntityType(const std::string& id, EntityType entityType) {
  // Changes this one key and leaves the rest of the entry as it is.
  entryToChange("collections", id)["entityType"] =
      entityType == EntityType::reminder ? "reminder" : "event";
}

void CalendarSettings::setCollectionReadOnly(const std::string& id, bool readOnly) {
  entryToChange("collections", id)["readOnly"] = readOnly;
}

void CalendarSettings::setDefaultCalendar(EntityType type, const std::string& id) {
  // The default ids sit at the top level of the settings, one key per entity type, where
  // defaultCalendar() looks for them.
  settings_[defaultKey(type)] = id;
}

void CalendarSettings::writeTitleAndColor(const std::string& id, const std::string& title,
                                          const std::optional<CalendarColor>& color) const {
  fs::path dir = root_ / id;
  std::optional<std::string> name = readSmallFile(dir / "displayname");
  // Files that already hold the wanted text are not rewritten. The title is handled before the
  // colour, so a failure on the colour can leave the new title in place.
  if (!name || trimmed(*name) != title) {
    writeFileAtomically(dir / "displayname", title + "\n");
  }
  std::optional<std::string> current = readSmallFile(dir / "color");
  if (color) {
    std::string text = formatColor(*color);
    // The comparison is by text, not by colour: a file holding "#FF0000" is rewritten as
    // "#ff0000".
    if (!current || trimmed(*current) != text) {
      writeFileAtomically(dir / "color", text + "\n");
    }
  } else if (current) {
    // No colour is stored as no file. The check of `current` matters because removeFileDurably()
    // throws when the file does not exist.
    removeFileDurably(dir / "color");
  }
}

}  // namespace pavisk::calendar_detail
