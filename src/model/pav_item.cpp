/*
 * Works out facts from an item record (overdue state, tags, remaining detail text) and converts
 * the record to and from JSON. Tags have no field of their own: noteTags() and detail() both
 * derive their result from the notes, using two patterns that must agree on what a tag is. Reading
 * fills a fresh record and moves it into the target as the last step, so an exception leaves the
 * target as it was.
 */
#include "model/pav_item.hpp"

#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A "#" right after a word character or "&" starts no tag (C#, &#39;).
const Regex& tagPattern() {
  // Compiled once, on first use. Group 1 is the tag without its "#": "#home-2" yields "home-2",
  // and letters and digits of any script count.
  static const Regex pattern(R"((?<![\w&])#([\p{L}\p{N}_-]+))");
  return pattern;
}

const Regex& tagStripPattern() {
  // The same pattern as tagPattern() without the group. Change both together, or a tag could be
  // listed and still remain in the detail text.
  static const Regex pattern(R"((?<![\w&])#[\p{L}\p{N}_-]+)");
  return pattern;
}

}  // namespace

bool PavItem::isOverdue(Date now, const Calendar& calendar) const {
  if (isEvent() || completed || !due)
    return false;
  if (dueHasTime)
    return *due < now;
  // A due day lasts until it ends: something due on 5 May is not earlier than the start of 5 May,
  // so it becomes overdue only when `now` falls on 6 May.
  return *due < calendar.startOfDay(now);
}

std::vector<std::string> PavItem::noteTags() const {
  std::vector<std::string> tags;
  if (!notes)
    return tags;
  for (const auto& match : tagPattern().allMatches(*notes)) {
    tags.push_back(text::lowercased(match.group(1)));
  }
  return tags;
}

std::optional<std::string> PavItem::detail() const {
  if (!notes)
    return std::nullopt;
  // Only the ends are trimmed. "Buy #home milk" becomes "Buy  milk", with both inner spaces kept.
  std::string left = text::trimWhitespaceAndNewlines(tagStripPattern().replaceAll(*notes, ""));
  if (left.empty())
    return std::nullopt;
  return left;
}

void to_json(Json& j, const PavItem& item) {
  j = Json::object();
  j["id"] = item.id;
  json::putOptional(j, "externalID", item.externalID);
  j["kind"] = item.kind;
  j["title"] = item.title;
  j["listName"] = item.listName;
  json::putOptional(j, "listID", item.listID);
  json::putOptionalDate(j, "due", item.due);
  j["dueHasTime"] = item.dueHasTime;
  j["completed"] = item.completed;
  json::putOptionalDate(j, "completedAt", item.completedAt);
  j["priority"] = item.priority;
  json::putOptionalDate(j, "start", item.start);
  json::putOptionalDate(j, "end", item.end);
  j["allDay"] = item.allDay;
  if (item.url)
    j["url"] = item.url->absoluteString();
  json::putOptional(j, "notes", item.notes);
  j["hasAlarms"] = item.hasAlarms;
  // An empty list is written as [], so it stays distinct from an absent one when read back.
  if (item.alarmDates) {
    Json dates = Json::array();
    for (const Date& d : *item.alarmDates)
      dates.push_back(json::fromDate(d));
    j["alarmDates"] = std::move(dates);
  }
  json::putOptional(j, "recurring", item.recurring);
  json::putOptional(j, "location", item.location);
  json::putOptionalDate(j, "lastModified", item.lastModified);
  json::putOptionalDate(j, "createdAt", item.createdAt);
}

void from_json(const Json& j, PavItem& item) {
  json::expectObject(j, "item");
  PavItem out;
  out.id = json::requiredString(j, "id");
  out.externalID = json::optionalString(j, "externalID");
  const Json& kind = json::required(j, "kind");
  // The kind's own decoder does not know which key it reads, so the key is put in front of its
  // message here.
  try {
    out.kind = kind.get<ItemKind>();
  } catch (const JsonDecodeError& e) {
    throw JsonDecodeError(std::string("kind: ") + e.what());
  }
  out.title = json::requiredString(j, "title");
  out.listName = json::requiredString(j, "listName");
  out.listID = json::optionalString(j, "listID");
  out.due = json::optionalDate(j, "due");
  out.dueHasTime = json::requiredBool(j, "dueHasTime");
  out.completed = json::requiredBool(j, "completed");
  out.completedAt = json::optionalDate(j, "completedAt");
  const Json& priority = json::required(j, "priority");
  try {
    out.priority = priority.get<Priority>();
  } catch (const JsonDecodeError& e) {
    throw JsonDecodeError(std::string("priority: ") + e.what());
  }
  out.start = json::optionalDate(j, "start");
  out.end = json::optionalDate(j, "end");
  out.allDay = json::requiredBool(j, "allDay");
  if (auto urlText = json::optionalString(j, "url")) {
    // Text that does not parse as a URL rejects the whole record instead of dropping just the
    // link.
    out.url = Url::parse(*urlText);
    if (!out.url)
      throw JsonDecodeError("url: data corrupted: invalid URL \"" + *urlText + "\"");
  }
  out.notes = json::optionalString(j, "notes");
  out.hasAlarms = json::requiredBool(j, "hasAlarms");
  // An explicit null counts the same as a missing key.
  if (auto it = j.find("alarmDates"); it != j.end() && !it->is_null()) {
    if (!it->is_array())
      throw JsonDecodeError("alarmDates: not an array");
    std::vector<Date> dates;
    for (const Json& value : *it)
      dates.push_back(json::toDate(value, "alarmDates"));
    out.alarmDates = std::move(dates);
  }
  out.recurring = json::optionalBool(j, "recurring");
  out.location = json::optionalString(j, "location");
  out.lastModified = json::optionalDate(j, "lastModified");
  out.createdAt = json::optionalDate(j, "createdAt");
  item = std::move(out);
}

}  // namespace pavisk
