/*
 * Reduces an item, a link or a note to a short text of hashes, so the undo log can tell later
 * whether an entry is still as a change left it. The engine stores the text with the undo row,
 * computes it again before an undo and compares the two. Texts in the current form are compared
 * part by part. The earlier release's bare hash cannot be taken apart, so the entry is hashed
 * again in the ways that release may have read it until one matches.
 */
#include "core/commands/entry_fingerprint.hpp"

#include <cstdio>
#include <vector>

#include "support/fnv1a.hpp"
#include "support/json.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kFingerprintForm = "2";
// A part the change left empty.
constexpr std::string_view kPartLeftEmpty = "-";

// Zero-padded to 16 digits, the length isEarlierFingerprint tests for; the 17th char is the
// terminator.
std::string fingerprintHex(std::string_view bytes) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
  return hex;
}

std::string calendarDayText(Date date, const Calendar& calendar) {
  const DateComponents day = calendar.components(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

// The views point into the caller's text. Even an empty text yields one part, so front() has
// something to read.
std::vector<std::string_view> fingerprintParts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos)
      return parts;
    text.remove_prefix(colon + 1);
  }
}

// The earlier release's fingerprint: the hash of the entry's JSON.
std::string earlierFingerprintOf(const Json& seen) {
  return fingerprintHex(jsonText(seen));
}

}  // namespace

// Priority, list and modification time stay out, so a change to those alone keeps the fingerprint.
// An absent field adds no key, which makes missing notes differ from empty ones.
std::string entryFingerprint(const PavItem& item, const Calendar& calendar) {
  Json made = Json::object();
  made["title"] = item.title;
  if (item.notes)
    made["notes"] = *item.notes;
  if (item.url)
    made["url"] = item.url->absoluteString();
  if (item.location)
    made["location"] = *item.location;
  made["done"] = item.completed;
  made["repeats"] = item.recurring.value_or(false);
  if (item.isEvent()) {
    if (item.start && item.allDay) {
      // Days go in as calendar dates, not instants, so the same date read in another time zone
      // hashes the same.
      made["days"] = {calendarDayText(*item.start, calendar),
                      item.end ? calendarDayText(*item.end, calendar) : ""};
    } else if (item.start) {
      made["from"] = item.start->secondsSince1970();
      if (item.end)
        made["to"] = item.end->secondsSince1970();
    }
  } else if (item.due) {
    if (item.dueHasTime)
      made["at"] = item.due->secondsSince1970();
    else
      made["on"] = calendarDayText(*item.due, calendar);
  }
  return std::string(kFingerprintForm) + ":" + fingerprintHex(jsonText(made));
}

// URL, tags and title are hashed apart so that one left empty can be filled in later: "2:U:-:-"
// still holds against "2:U:T:-".
std::string entryFingerprint(const Bookmark& link) {
  std::string text =
      std::string(kFingerprintForm) + ":" + fingerprintHex(link.url.absoluteString()) + ":";
  text += link.tags.empty() ? std::string(kPartLeftEmpty) : fingerprintHex(jsonText(link.tags));
  text += ":";
  text += !link.title || link.title->empty() ? std::string(kPartLeftEmpty)
                                             : fingerprintHex(*link.title);
  return text;
}

std::string entryFingerprint(const InboxNote& note) {
  Json made = Json::object();
  made["text"] = note.text;
  if (note.title)
    made["title"] = *note.title;
  return std::string(kFingerprintForm) + ":" + fingerprintHex(jsonText(made));
}

// The order of the arguments matters: a part empty in `left` accepts anything in `now`, but a
// title that was there and is now gone does not hold.
bool fingerprintHolds(std::string_view left, std::string_view now) {
  if (left == now)
    return true;
  const std::vector<std::string_view> was = fingerprintParts(left);
  const std::vector<std::string_view> is = fingerprintParts(now);
  if (was.size() != is.size() || was.front() != kFingerprintForm || is.front() != kFingerprintForm)
    return false;
  for (std::size_t i = 1; i < was.size(); ++i) {
    if (was[i] != kPartLeftEmpty && was[i] != is[i])
      return false;
  }
  return true;
}

// A current fingerprint never passes, since its colon is no hex digit.
bool isEarlierFingerprint(std::string_view left) {
  return left.size() == 16 && left.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool earlierFingerprintHolds(std::string_view left, const PavItem& item, const Calendar& calendar) {
  PavItem seen = item;
  seen.lastModified.reset();
  // A day as an earlier run read it: midnight of that date in its zone,
  // whose offset from UTC was a multiple of a quarter hour between -12 and
  // +14 hours. An all-day event's end may lie across a change of the clocks.
  const bool dueIsDay = !seen.isEvent() && seen.due && !seen.dueHasTime;
  const bool startIsDay = seen.isEvent() && seen.allDay && seen.start;
  const auto utcMidnight = [&](Date day) {
    const DateComponents c = calendar.components(day);
    return Calendar::utc().date(c.year, c.month, c.day).value_or(day);
  };
  // Priority was part of the earlier hash but does not count as a change here, so each value is
  // tried.
  const auto holdsWithAnyPriority = [&](PavItem& reading) {
    for (const Priority priority :
         {Priority::none, Priority::low, Priority::medium, Priority::high}) {
      reading.priority = priority;
      if (earlierFingerprintOf(Json(reading)) == left)
        return true;
    }
    return false;
  };
  if (holdsWithAnyPriority(seen))
    return true;
  if (!dueIsDay && !startIsDay)
    return false;
  const Date day = utcMidnight(dueIsDay ? *seen.due : *seen.start);
  const std::optional<Date> end =
      startIsDay && seen.end ? std::optional(utcMidnight(*seen.end)) : std::nullopt;
  // Quarters of 900 seconds: -48 is -12 hours and 56 is +14. At +2 hours (8 quarters, 7200
  // seconds) local midnight is 22:00 UTC the day before, hence the minus sign below.
  for (int quarters = -48; quarters <= 56; ++quarters) {
    const double offset = quarters * 900.0;
    for (const double endShift : {0.0, -3600.0, 3600.0}) {
      // Without an end the shifts would only repeat the same reading.
      if (!end && endShift != 0.0)
        continue;
      if (dueIsDay) {
        seen.due = day.adding(-offset);
      } else {
        seen.start = day.adding(-offset);
        if (end)
          seen.end = end->adding(-offset + endShift);
      }
      if (holdsWithAnyPriority(seen))
        return true;
    }
  }
  return false;
}

bool earlierFingerprintHolds(std::string_view left, const Bookmark& link) {
  Json seen = Json::object();
  seen["url"] = link.url.absoluteString();
  seen["title"] = link.title.value_or("");
  seen["tags"] = link.tags;
  if (earlierFingerprintOf(seen) == left)
    return true;
  // Saved while its page could not be had: the title came later.
  seen["title"] = "";
  return earlierFingerprintOf(seen) == left;
}

// A missing title hashes as an empty one here, while the current form leaves the key out.
bool earlierFingerprintHolds(std::string_view left, const InboxNote& note) {
  Json seen = Json::object();
  seen["text"] = note.text;
  seen["title"] = note.title.value_or("");
  return earlierFingerprintOf(seen) == left;
}

}  // namespace pavisk
