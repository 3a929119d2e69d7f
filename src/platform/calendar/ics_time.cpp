#include "platform/calendar/ics_time.hpp"

#include <libical/ical.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "support/civil_days.hpp"

namespace pavisk::ics {
namespace {

// libical's zone tables are process-wide and not thread-safe while loading.
std::mutex& zoneMutex() {
  static std::mutex m;
  return m;
}

constexpr std::string_view kLibicalPrefix = "/freeassociation.sourceforge.net/";

std::string stripPrefix(std::string_view tzid) {
  if (tzid.substr(0, kLibicalPrefix.size()) == kLibicalPrefix) {
    tzid.remove_prefix(kLibicalPrefix.size());
    if (tzid.substr(0, 7) == "Tzfile/") {
      tzid.remove_prefix(7);
    }
  }
  while (!tzid.empty() && tzid.front() == '/') {
    tzid.remove_prefix(1);
  }
  return std::string(tzid);
}

bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) {
    return false;
  }
  int v = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

icaltimetype toIcal(const WallTime& w) {
  icaltimetype t = icaltime_null_time();
  t.year = w.year;
  t.month = w.month;
  t.day = w.day;
  t.hour = w.isDate ? 0 : w.hour;
  t.minute = w.isDate ? 0 : w.minute;
  t.second = w.isDate ? 0 : w.second;
  t.is_date = 0;
  return t;
}

// A file's own zone, parsed by libical. Freed (under the zone lock) when the
// cache has dropped it and no item holds it any more.
struct CustomZone {
  icaltimezone* zone = nullptr;
  CustomZone() = default;
  CustomZone(const CustomZone&) = delete;
  CustomZone& operator=(const CustomZone&) = delete;
  ~CustomZone() {
    if (zone != nullptr) {
      std::lock_guard lock(zoneMutex());
      icaltimezone_free(zone, 1);
    }
  }
};

// The files' own zones by their text, most recently used first.
class CustomZoneCache {
 public:
  // Under the zone lock. `evicted` takes what drops out, to be freed once
  // the lock is released.
  std::shared_ptr<CustomZone> find(const std::string& text) {
    auto it = index_.find(text);
    if (it == index_.end()) {
      return nullptr;
    }
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void add(std::string text, std::shared_ptr<CustomZone> zone,
           std::vector<std::shared_ptr<CustomZone>>& evicted) {
    order_.emplace_front(std::move(text), std::move(zone));
    index_[order_.front().first] = order_.begin();
    while (order_.size() > kCustomZoneCacheSize) {
      evicted.push_back(std::move(order_.back().second));
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  size_t size() const { return order_.size(); }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<CustomZone>>;
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

CustomZoneCache& customZones() {
  static CustomZoneCache cache;
  return cache;
}

// Parses a VTIMEZONE's text into a zone of its own; null when libical
// cannot use it. Called without the zone lock (it takes it).
std::shared_ptr<CustomZone> parseCustomZone(const std::string& text) {
  auto entry = std::make_shared<CustomZone>();
  std::string wrapped = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + text + "END:VCALENDAR\r\n";
  std::lock_guard lock(zoneMutex());
  icalcomponent* cal = icalparser_parse_string(wrapped.c_str());
  if (cal != nullptr) {
    icalcomponent* vtz = icalcomponent_get_first_component(cal, ICAL_VTIMEZONE_COMPONENT);
    if (vtz != nullptr) {
      icalcomponent_remove_component(cal, vtz);
      icaltimezone* zone = icaltimezone_new();
      if (icaltimezone_set_component(zone, vtz) == 0) {
        icalcomponent_free(vtz);
        icaltimezone_free(zone, 1);
      } else {
        entry->zone = zone;
      }
    }
    icalcomponent_free(cal);
  }
  return entry;
}

}  // namespace

std::optional<WallTime> parseWallTime(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  WallTime t;
  if (!readInt(s, 0, 4, t.year) || !readInt(s, 4, 2, t.month) || !readInt(s, 6, 2, t.day)) {
    return std::nullopt;
  }
  if (s.size() == 8) {
    t.isDate = true;
  } else {
    if (s.size() < 15 || s[8] != 'T' || !readInt(s, 9, 2, t.hour) || !readInt(s, 11, 2, t.minute) ||
        !readInt(s, 13, 2, t.second)) {
      return std::nullopt;
    }
    if (s.size() == 16 && (s[15] == 'Z' || s[15] == 'z')) {
      t.isUtc = true;
    } else if (s.size() != 15) {
      return std::nullopt;
    }
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] ||
      t.hour > 23 || t.minute > 59 || t.second > 60) {
    return std::nullopt;
  }
  return t;
}

std::string formatWallTime(const WallTime& t) {
  char buf[32];
  if (t.isDate) {
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.isUtc ? "Z" : "");
  }
  return buf;
}

std::string formatUtc(Date date) {
  return formatWallTime(fromInstant(date, utcZone()));
}

const Zone* utcZone() {
  return icaltimezone_get_utc_timezone();
}

std::string plainZoneId(std::string_view tzid) {
  std::string plain = stripPrefix(tzid);
  if (plain == "Z" || plain == "Etc/UTC" || plain == "GMT" || plain == "Etc/GMT" ||
      plain == "UTC") {
    return "UTC";
  }
  return plain;
}

namespace {

// Zones looked up by plain id, found or not (null); guarded by zoneMutex().
std::unordered_map<std::string, const Zone*>& knownZones() {
  static std::unordered_map<std::string, const Zone*> known;
  return known;
}

}  // namespace

const Zone* zoneNamed(std::string_view tzid) {
  std::string plain = plainZoneId(tzid);
  if (plain == "UTC") {
    return utcZone();
  }
  if (plain.empty()) {
    return nullptr;
  }
  // Remembered, found or not: files name a handful of zones, and the
  // built-in list is searched by comparing names one by one. Each thread
  // keeps what it looked up too (an id's zone never changes), so that
  // threads reading files side by side do not queue for the lock.
  thread_local std::unordered_map<std::string, const Zone*> seenHere;
  if (auto it = seenHere.find(plain); it != seenHere.end()) {
    return it->second;
  }
  const Zone* zone = nullptr;
  {
    auto& known = knownZones();
    std::lock_guard lock(zoneMutex());
    auto it = known.find(plain);
    zone = it != known.end() ? it->second : icaltimezone_get_builtin_timezone(plain.c_str());
    if (it == known.end() && known.size() < 4096) {  // bounded: ids come from files
      known.emplace(plain, zone);
    }
  }
  if (seenHere.size() < 4096) {
    seenHere.emplace(std::move(plain), zone);
  }
  return zone;
}

std::optional<std::string> knownZoneId(const Zone* zone) {
  if (zone == nullptr) {
    return std::nullopt;
  }
  if (zone == utcZone()) {
    return "UTC";
  }
  // Compared by address only: a zone that is not one of these may be a
  // file's own definition that is gone already.
  std::lock_guard lock(zoneMutex());
  for (const auto& [id, known] : knownZones()) {
    if (known == zone) {
      return id;
    }
  }
  return std::nullopt;
}

ZoneRef resolveZone(std::string_view tzid, const Component& calendar) {
  if (const Zone* z = zoneNamed(tzid)) {
    return ZoneRef{z, nullptr};
  }
  for (const Component& child : calendar.children) {
    if (child.name != "VTIMEZONE") {
      continue;
    }
    const Property* id = child.find("TZID");
    if (id == nullptr || id->value != tzid) {
      continue;
    }
    if (const Property* loc = child.find("X-LIC-LOCATION")) {
      if (const Zone* z = zoneNamed(loc->value)) {
        return ZoneRef{z, nullptr};
      }
    }
    // The file's own definition: parsed by libical once per distinct text.
    std::string text = serialize(child);
    if (text.size() > kMaxCustomZoneText) {
      return ZoneRef{};
    }
    std::shared_ptr<CustomZone> zone;
    {
      std::lock_guard lock(zoneMutex());
      zone = customZones().find(text);
    }
    if (zone == nullptr) {
      zone = parseCustomZone(text);
      std::vector<std::shared_ptr<CustomZone>> evicted;  // freed after the lock
      std::lock_guard lock(zoneMutex());
      if (std::shared_ptr<CustomZone> raced = customZones().find(text)) {
        evicted.push_back(std::move(zone));
        zone = std::move(raced);
      } else {
        customZones().add(std::move(text), zone, evicted);
      }
    }
    if (zone->zone == nullptr) {
      return ZoneRef{};
    }
    const Zone* z = zone->zone;
    return ZoneRef{z, std::move(zone)};
  }
  // Other programs' prefixed ids without a definition in the file
  // ("/vendor.org/20070129_1/America/New_York"): the longest trailing IANA id.
  for (size_t slash = tzid.find('/'); slash != std::string_view::npos;
       slash = tzid.find('/', slash + 1)) {
    if (const Zone* z = zoneNamed(tzid.substr(slash + 1))) {
      return ZoneRef{z, nullptr};
    }
  }
  return ZoneRef{};
}

size_t customZoneCacheCount() {
  std::lock_guard lock(zoneMutex());
  return customZones().size();
}

std::optional<TimeRef> readTimeText(std::string_view value, const Property& property,
                                    const Component& calendar) {
  std::optional<WallTime> wall = parseWallTime(value);
  if (!wall) {
    return std::nullopt;
  }
  TimeRef ref;
  ref.wall = *wall;
  if (wall->isDate) {
    return ref;
  }
  if (wall->isUtc) {
    ref.zone = utcZone();
    ref.zoneName = "UTC";
    return ref;
  }
  if (std::optional<std::string> tzid = property.parameter("TZID")) {
    ZoneRef resolved = resolveZone(*tzid, calendar);
    ref.zone = resolved.zone;
    ref.zoneOwner = std::move(resolved.owner);
    if (ref.zone != nullptr) {
      std::string plain = plainZoneId(*tzid);
      ref.zoneName = zoneNamed(plain) != nullptr ? plain : *tzid;
    }
  }
  return ref;
}

std::optional<TimeRef> readTime(const Property& property, const Component& calendar) {
  std::string_view value = property.value;
  size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    value = value.substr(0, comma);
  }
  return readTimeText(value, property, calendar);
}

Date toInstant(const WallTime& wall, const Zone* zone, const Zone* floatingZone) {
  if (wall.isUtc) {
    zone = utcZone();
  } else if (zone == nullptr || wall.isDate) {
    zone = floatingZone != nullptr ? floatingZone : utcZone();
  }
  // The days are counted here, proleptic Gregorian as iCalendar's dates
  // are; libical only gives the zone's offset at the wall time (its own
  // conversions count years before 1753 with the Julian leap years).
  const std::int64_t local = wallSeconds(wall);
  if (zone == utcZone()) {
    return Date::fromSecondsSince1970(static_cast<double>(local));
  }
  icaltimetype t = toIcal(wall);
  std::lock_guard lock(zoneMutex());
  auto* z = const_cast<icaltimezone*>(zone);
  const int offset = icaltimezone_get_utc_offset(z, &t, nullptr);
  // When clocks go back a wall time comes twice, and libical gives the
  // later instant; iCalendar means the first. The offsets in force half a
  // day either side are the only ones a wall time can have: the earliest
  // instant that one of them gives and that has that offset is the one.
  const auto offsetAt = [z](std::int64_t utcSeconds) {
    icaltimetype utc = toIcal(wallTimeOfSeconds(utcSeconds, false));
    return icaltimezone_get_utc_offset_of_utc_time(z, &utc, nullptr);
  };
  std::int64_t instant = local - offset;
  for (const std::int64_t side : {-kSecondsPerDay / 2, kSecondsPerDay / 2}) {
    const int other = offsetAt(local - offset + side);
    if (local - other < instant && offsetAt(local - other) == other)
      instant = local - other;
  }
  return Date::fromSecondsSince1970(static_cast<double>(instant));
}

Date toInstant(const TimeRef& ref, const Zone* floatingZone) {
  return toInstant(ref.wall, ref.zone, floatingZone);
}

WallTime fromInstant(Date date, const Zone* zone, bool isDate) {
  const auto s = static_cast<std::int64_t>(std::floor(date.secondsSince1970()));
  const Zone* in = zone != nullptr ? zone : utcZone();
  int offset = 0;
  if (in != utcZone()) {  // as toInstant: UTC needs no lock, nor libical
    icaltimetype utc = toIcal(wallTimeOfSeconds(s, false));
    std::lock_guard lock(zoneMutex());
    offset = icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(in), &utc, nullptr);
  }
  WallTime w = wallTimeOfSeconds(s + offset, isDate);
  w.isUtc = !isDate && in == utcZone();
  return w;
}

std::int64_t wallSeconds(const WallTime& w) {
  const std::int64_t days =
      daysFromCivil(w.year, static_cast<unsigned>(w.month), static_cast<unsigned>(w.day));
  if (w.isDate) {
    return days * kSecondsPerDay;
  }
  return days * kSecondsPerDay + (w.hour * 60LL + w.minute) * 60 + w.second;
}

WallTime wallTimeOfSeconds(std::int64_t seconds, bool isDate) {
  const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
  const auto inDay = static_cast<int>(floorMod(seconds, kSecondsPerDay));
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civilFromDays(days, year, month, day);
  WallTime w;
  w.year = static_cast<int>(year);
  w.month = static_cast<int>(month);
  w.day = static_cast<int>(day);
  w.isDate = isDate;
  if (!isDate) {
    w.hour = inDay / 3600;
    w.minute = inDay / 60 % 60;
    w.second = inDay % 60;
  }
  return w;
}

WallTime addDays(const WallTime& w, int days) {
  const std::int64_t day = daysFromCivil(w.year, static_cast<unsigned>(w.month),
                                         static_cast<unsigned>(w.day)) +
                           days;
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned dayOfMonth = 0;
  civilFromDays(day, year, month, dayOfMonth);
  WallTime out = w;
  out.year = static_cast<int>(year);
  out.month = static_cast<int>(month);
  out.day = static_cast<int>(dayOfMonth);
  return out;
}

std::optional<Component> vtimezoneFor(std::string_view ianaId) {
  std::string plain = plainZoneId(ianaId);
  if (plain == "UTC") {
    return std::nullopt;
  }
  const Zone* z = zoneNamed(plain);
  if (z == nullptr) {
    return std::nullopt;
  }
  std::string text;
  {
    std::lock_guard lock(zoneMutex());
    icalcomponent* comp = icaltimezone_get_component(const_cast<icaltimezone*>(z));
    if (comp == nullptr) {
      return std::nullopt;
    }
    text = icalcomponent_as_ical_string(comp);
  }
  std::optional<Component> cal = parse("BEGIN:VCALENDAR\r\n" + text + "END:VCALENDAR\r\n", nullptr);
  if (!cal || cal->children.empty()) {
    return std::nullopt;
  }
  Component vtz = std::move(cal->children.front());
  vtz.set("TZID", plain);
  return vtz;
}

}  // namespace pavisk::ics
