#pragma once

// Date and date-time values of iCalendar files and their time zones, with
// libical's zone data (the system's zoneinfo) for the conversions. Zones are
// named by plain IANA ids when written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/date.hpp"
#include "platform/calendar/ics_document.hpp"

struct _icaltimezone;

namespace pavisk::ics {

using Zone = _icaltimezone;

// A DATE ("20250314") or DATE-TIME ("20250314T164500", "...Z") value.
struct WallTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool isDate = false;
  bool isUtc = false;
  bool operator==(const WallTime&) const = default;
};

std::optional<WallTime> parseWallTime(std::string_view text);
std::string formatWallTime(const WallTime& t);
// An instant as a UTC DATE-TIME value ("20250314T154500Z").
std::string formatUtc(Date date);

// The zone a wall time is read in: UTC, a named zone, or floating (none).
struct TimeRef {
  WallTime wall;
  const Zone* zone = nullptr;  // null: floating, or a date
  std::string zoneName;        // plain IANA id, "UTC", or the file's own TZID
  // Keeps `zone` alive when it is the file's own definition.
  std::shared_ptr<const void> zoneOwner;
};

// The UTC zone and libical's zone for an IANA id (null when unknown). "UTC",
// "Etc/UTC", "GMT" and "Z" give UTC. Zone ids with libical's long prefix are
// understood too.
const Zone* utcZone();
const Zone* zoneNamed(std::string_view tzid);
// The plain id of a zone known by name.
std::string plainZoneId(std::string_view tzid);
// The plain id under which zoneNamed gave `zone` ("UTC" for UTC); absent for
// any other zone (a file's own definition above all). `zone` is compared,
// never read, so it may be one that is gone.
std::optional<std::string> knownZoneId(const Zone* zone);

// A zone and what keeps it alive: nothing for the zones of the system's
// zone data, which live as long as the process; a share of the file's own
// definition otherwise.
struct ZoneRef {
  const Zone* zone = nullptr;
  std::shared_ptr<const void> owner;
};

// Resolves the TZID of a property: a known IANA id, else the file's own
// VTIMEZONE of that TZID. Null for an unknown zone (read as floating). Files'
// own definitions are parsed once per distinct text and kept in a cache of
// kCustomZoneCacheSize entries, the least recently used dropped first (those
// still held by a ZoneRef live on).
ZoneRef resolveZone(std::string_view tzid, const Component& calendar);
inline constexpr size_t kCustomZoneCacheSize = 64;
// A VTIMEZONE longer than this is not read (its times read as floating).
inline constexpr size_t kMaxCustomZoneText = 256 * 1024;
// The number of files' own zones in the cache, for tests.
size_t customZoneCacheCount();

// Reads a property's value (the first of a list) with its TZID.
std::optional<TimeRef> readTime(const Property& property, const Component& calendar);
std::optional<TimeRef> readTimeText(std::string_view value, const Property& property,
                                    const Component& calendar);

// The instant of a wall time in `zone`; floating times and dates are read in
// `floatingZone`.
Date toInstant(const WallTime& wall, const Zone* zone, const Zone* floatingZone);
Date toInstant(const TimeRef& ref, const Zone* floatingZone);
// The wall time of an instant in `zone` (whole seconds).
WallTime fromInstant(Date date, const Zone* zone, bool isDate = false);

// A wall time as seconds since 1970-01-01 00:00 on the same wall clock (a
// date at its midnight), and back. Days are counted proleptic Gregorian, as
// iCalendar's dates are, also before 1582.
std::int64_t wallSeconds(const WallTime& wall);
WallTime wallTimeOfSeconds(std::int64_t seconds, bool isDate);

// Adds days to a wall date (for all-day spans).
WallTime addDays(const WallTime& t, int days);

// The VTIMEZONE for an IANA id with its plain TZID, or absent.
std::optional<Component> vtimezoneFor(std::string_view ianaId);

}  // namespace pavisk::ics
