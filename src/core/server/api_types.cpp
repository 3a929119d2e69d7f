/*
 * Converts the program's items, links, notes, chats and settings to JSON and reads JSON objects
 * back into typed values. parseBody() lets through an object, the fromJson() overloads take its
 * fields and report a bad one as a JsonDecodeError, and an item form then passes
 * validateItemWrite() on its way through captureOf(). In the other direction constructors flatten
 * the stored records and toJson() writes them, leaving out optional fields without a value. Items,
 * health and the today answer list their fields once, in writeMembers(), which fills either a JSON
 * value or text depending on the sink.
 */
#include "core/server/api_types.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/bookmarks/you_tube.hpp"
#include "model/item_store_error.hpp"
#include "support/civil_days.hpp"
#include "support/json_writer.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Being [[noreturn]], it lets callers use the checked value right after the test without a return
// of their own. The key leads the message, as in "tags: type mismatch: expected an array".
[[noreturn]] void fail(std::string_view key, std::string_view why) {
  throw JsonDecodeError(std::string(key) + ": " + std::string(why));
}

// ---- readers over one object ----

Date requiredIsoDate(const Json& object, std::string_view key) {
  const Json& v = json::required(object, key);
  if (!v.is_string())
    fail(key, "type mismatch: expected an ISO 8601 date-time");
  // get_ref needs the string check above: on another type it would throw the JSON library's own
  // error instead of a JsonDecodeError.
  const auto date = parseIsoDate(v.get_ref<const std::string&>());
  if (!date)
    fail(key, "data corrupted: expected an ISO 8601 date-time");
  return *date;
}

// A null counts as absent, so {"due": null} and {} read the same.
bool present(const Json& object, std::string_view key) {
  const auto it = object.find(std::string(key));
  return it != object.end() && !it->is_null();
}

// Absence is accepted, a bad value is not: "due": "tomorrow" throws instead of being taken as no
// date.
std::optional<Date> optionalIsoDate(const Json& object, std::string_view key) {
  if (!present(object, key))
    return std::nullopt;
  return requiredIsoDate(object, key);
}

std::vector<std::string> requiredStrings(const Json& object, std::string_view key) {
  const Json& v = json::required(object, key);
  if (!v.is_array())
    fail(key, "type mismatch: expected an array");
  std::vector<std::string> out;
  out.reserve(v.size());
  // One element of another type refuses the whole list: ["home", 3] throws. An empty array is
  // valid and gives an empty vector.
  for (const Json& element : v) {
    if (!element.is_string())
      fail(key, "type mismatch: expected an array of strings");
    out.push_back(element.get<std::string>());
  }
  return out;
}

// Returns a reference, so the object passed in must outlive the caller's loop over it.
const Json& requiredArray(const Json& object, std::string_view key) {
  const Json& v = json::required(object, key);
  if (!v.is_array())
    fail(key, "type mismatch: expected an array");
  return v;
}

// Reads a nested record and puts its key before the message of an inner error, so the path grows
// outwards: a "due" that is a number inside "edit" is reported as "edit.due: type mismatch:
// expected an ISO 8601 date-time".
template <typename T>
T decodeObject(const Json& v, std::string_view key) {
  if (!v.is_object())
    fail(key, "type mismatch: expected an object");
  T value;
  try {
    fromJson(v, value);
  } catch (const JsonDecodeError& e) {
    throw JsonDecodeError(std::string(key) + "." + e.what());
  }
  return value;
}

// Absent and null give no record, but a present value must be a complete one: "edit": [] throws.
template <typename T>
std::optional<T> optionalObject(const Json& object, std::string_view key) {
  if (!present(object, key))
    return std::nullopt;
  return decodeObject<T>(object.at(std::string(key)), key);
}

// ---- writers ----

void putDate(Json& object, const char* key, const std::optional<Date>& date) {
  // Dates need this writer of their own because they go out as text, while put() assigns the value
  // as it is.
  if (date)
    object[key] = isoDateText(*date);
}

template <typename T>
void put(Json& object, const char* key, const std::optional<T>& value) {
  if (value)
    object[key] = *value;
}

// For optional records that have a toJson() overload, which put() would not call.
template <typename T>
void putRecord(Json& object, const char* key, const std::optional<T>& value) {
  if (value)
    object[key] = toJson(*value);
}

// Two sinks for the records the today answer is made of, so that each
// record's fields are listed once and written the same way into a value
// (toJson) or straight into text (apiText): the same keys in the same order,
// the same left-out optional keys, and the strings, numbers and dates of
// jsonText.

// Fills one JSON object.
class ValueSink {
 public:
  // Keeps a pointer, so the object must outlive the sink.
  explicit ValueSink(Json& object) : object_(&object) {}

  void text(const char* key, const std::string& value) { (*object_)[key] = value; }
  void flag(const char* key, bool value) { (*object_)[key] = value; }
  void integer(const char* key, std::int64_t value) { (*object_)[key] = value; }
  void number(const char* key, double value) { (*object_)[key] = value; }
  void date(const char* key, Date value) { (*object_)[key] = isoDateText(value); }
  void strings(const char* key, const std::vector<std::string>& values) {
    (*object_)[key] = toJson(values);
  }
  template <typename Fill>
  void object(const char* key, Fill fill) {
    // Starts as an object rather than a default Json, which is null, so that a fill that writes
    // nothing still gives {}. The child has a sink of its own and is moved into the parent once it
    // is complete.
    Json child = Json::object();
    ValueSink sink(child);
    fill(sink);
    (*object_)[key] = std::move(child);
  }
  template <typename T, typename Fill>
  void objects(const char* key, const std::vector<T>& values, Fill fill) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    for (const T& value : values) {
      Json child = Json::object();
      ValueSink sink(child);
      // The sink is passed along with the value, because each element is filled through its own
      // child sink.
      fill(sink, value);
      array.push_back(std::move(child));
    }
    (*object_)[key] = std::move(array);
  }

 private:
  Json* object_;
};

// Writes the members of the object the writer is in.
class TextSink {
 public:
  // The writer must already be inside an open object, since the methods here write members and not
  // the braces around them. apiText() opens and closes the outermost one.
  explicit TextSink(JsonWriter& writer) : writer_(&writer) {}

  void text(const char* key, const std::string& value) {
    // The key goes first and exactly one value follows; the other methods keep to the same
    // pairing.
    writer_->key(key);
    writer_->string(value);
  }
  void flag(const char* key, bool value) {
    writer_->key(key);
    writer_->boolean(value);
  }
  void integer(const char* key, std::int64_t value) {
    writer_->key(key);
    writer_->integer(value);
  }
  void number(const char* key, double value) {
    writer_->key(key);
    writer_->number(value);
  }
  void date(const char* key, Date value) {
    writer_->key(key);
    writer_->string(isoDateText(value));
  }
  void strings(const char* key, const std::vector<std::string>& values) {
    writer_->key(key);
    writer_->beginArray();
    // Array elements are written without a key, unlike members.
    for (const std::string& value : values)
      writer_->string(value);
    writer_->endArray();
  }
  template <typename Fill>
  void object(const char* key, Fill fill) {
    writer_->key(key);
    writer_->beginObject();
    // Passes itself on: the writer carries on in the same text, so no child sink is needed as in
    // ValueSink. The begin and end calls must stay paired around the fill.
    fill(*this);
    writer_->endObject();
  }
  template <typename T, typename Fill>
  void objects(const char* key, const std::vector<T>& values, Fill fill) {
    writer_->key(key);
    writer_->beginArray();
    // Each element gets its own braces here, so the fill writes members alone, as it does for
    // ValueSink.
    for (const T& value : values) {
      writer_->beginObject();
      fill(*this, value);
      writer_->endObject();
    }
    writer_->endArray();
  }

 private:
  JsonWriter* writer_;
};

// Optional members: left out without a value.
template <typename Sink>
void optionalText(Sink& sink, const char* key, const std::optional<std::string>& value) {
  // The sinks take plain values, so the test for absence sits in these helpers and both forms
  // leave out the same keys.
  if (value)
    sink.text(key, *value);
}
template <typename Sink>
void optionalDate(Sink& sink, const char* key, const std::optional<Date>& value) {
  if (value)
    sink.date(key, *value);
}
template <typename Sink>
void optionalInteger(Sink& sink, const char* key, const std::optional<std::int64_t>& value) {
  if (value)
    sink.integer(key, *value);
}
template <typename Sink>
void optionalNumber(Sink& sink, const char* key, const std::optional<double>& value) {
  if (value)
    sink.number(key, *value);
}

// Keep this in step with fromJson() for APIItem: the keys written here without a condition are the
// ones it requires, so leaving one out when empty would make the record unreadable there.
template <typename Sink>
void writeMembers(Sink& sink, const APIItem& value) {
  sink.text("id", value.id);
  sink.text("kind", value.kind);
  sink.text("title", value.title);
  optionalText(sink, "detail", value.detail);
  sink.text("list", value.list);
  optionalText(sink, "listID", value.listID);
  optionalDate(sink, "due", value.due);
  sink.flag("dueHasTime", value.dueHasTime);
  optionalDate(sink, "start", value.start);
  optionalDate(sink, "end", value.end);
  sink.flag("allDay", value.allDay);
  sink.flag("completed", value.completed);
  optionalDate(sink, "completedAt", value.completedAt);
  optionalDate(sink, "createdAt", value.createdAt);
  sink.flag("overdue", value.overdue);
  sink.strings("tags", value.tags);
  optionalText(sink, "location", value.location);
  optionalText(sink, "url", value.url);
  sink.flag("highPriority", value.highPriority);
  sink.flag("recurring", value.recurring);
  optionalText(sink, "sourceImage", value.sourceImage);
}

// A day without readings still gives an object, as `updatedAt` is written without a condition.
template <typename Sink>
void writeMembers(Sink& sink, const APIHealth& value) {
  optionalInteger(sink, "steps", value.steps);
  optionalInteger(sink, "activeKcal", value.activeKcal);
  optionalNumber(sink, "spo2", value.spo2);
  sink.date("updatedAt", value.updatedAt);
  optionalInteger(sink, "averageSteps", value.averageSteps);
}

template <typename Sink>
void writeMembers(Sink& sink, const APIToday& value) {
  // Must write to `s` and not to the outer `sink`. With ValueSink the two differ, and the fields
  // of an item would land in the top-level object.
  const auto item = [](Sink& s, const APIItem& record) { writeMembers(s, record); };
  sink.date("date", value.date);
  sink.text("greeting", value.greeting);
  // Here too the fields go to the inner `glance`, for the same reason.
  sink.object("glance", [&](Sink& glance) {
    glance.integer("open", value.glance.open);
    glance.integer("due", value.glance.due);
    glance.integer("overdue", value.glance.overdue);
    glance.integer("events", value.glance.events);
    glance.integer("bookmarksThisWeek", value.glance.bookmarksThisWeek);
    glance.integer("doneToday", value.glance.doneToday);
  });
  // The three lists are written even when empty, whereas the next event and the health record are
  // left out when there is none.
  sink.objects("overdue", value.overdue, item);
  sink.objects("timeline", value.timeline, item);
  sink.objects("anytime", value.anytime, item);
  if (value.nextEvent)
    sink.object("nextEvent", [&](Sink& s) { writeMembers(s, *value.nextEvent); });
  if (value.health)
    sink.object("health", [&](Sink& s) { writeMembers(s, *value.health); });
}

// Builds the value form of a record that has a writeMembers() overload. A field added to that
// overload shows up here without further change.
template <typename T>
Json valueOf(const T& record) {
  Json j = Json::object();
  ValueSink sink(j);
  writeMembers(sink, record);
  return j;
}

// Compares the range directly: std::isdigit depends on the locale and is undefined for a negative
// char, which a byte of a UTF-8 text can be.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads `count` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, int count) {
  // Checked before the loop, so that the indexing below stays inside the text. Reading 2 digits of
  // "0930" at position 0 gives 9 and leaves the position at 2.
  if (pos + static_cast<std::size_t>(count) > text.size())
    return std::nullopt;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // The position has moved even when the character is no digit; parseIsoDate() gives up at that
    // point and does not use it again.
    const char c = text[pos++];
    if (!isDigit(c))
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Steps forward only on a match, and the end of the text counts as a mismatch.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c)
    return false;
  ++pos;
  return true;
}

// The "#" names in a note's text and title, lower-cased, without repeats,
// in code-point order.
std::vector<std::string> noteHashtags(const InboxNote& note) {
  static const Regex pattern(R"(#([\p{L}\p{N}_-]+))");
  // The space keeps a tag at the end of the text apart from the title: "#home" and "Plan" would
  // otherwise run together as "#homePlan".
  const std::string searched = note.text + " " + note.title.value_or("");
  std::vector<std::string> tags;
  for (const RegexMatch& match : pattern.allMatches(searched))
    tags.push_back(text::lowercased(match.group(1)));
  // std::unique removes equal neighbours alone, so the sort has to come first.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

// A word that names no agent is an error, not a fallback to some default.
AskAgent requiredAgent(const Json& object, std::string_view key) {
  const auto agent = askAgentFromRawValue(json::requiredString(object, key));
  if (!agent)
    fail(key, "data corrupted: unknown agent");
  return *agent;
}

}  // namespace

// ---- Dates ----

std::string isoDateText(Date date) {
  // Rounds down to the whole second, before 1970 too: -0.5 becomes -1 and gives
  // 1969-12-31T23:59:59Z, where a bare cast would give 0 and land in 1970. Infinity and NaN are
  // written as second 0, because casting them to an integer is undefined.
  const double seconds = date.secondsSince1970();
  const auto whole =
      std::isfinite(seconds) ? static_cast<std::int64_t>(std::floor(seconds)) : std::int64_t{0};
  // Floor division keeps the second of the day within 0 to 86399 for negative times: -1 gives day
  // -1 and second 86399.
  const std::int64_t days = floorDiv(whole, 86400);
  const std::int64_t inDay = floorMod(whole, 86400);
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civilFromDays(days, year, month, day);
  char buffer[48];
  // Second 45296 of the day gives 45296 / 3600 = 12, 754 % 60 = 34 and 45296 % 60 = 56, so
  // 12:34:56. The trailing Z fits because the input counts from 1970 in UTC.
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<long long>(year), month, day, static_cast<int>(inDay / 3600),
                static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
  return buffer;
}

// Reads one strict form from left to right with a shared position: four-digit year, two-digit
// fields, a capital T, seconds, an optional fraction and a zone. "2024-05-01T09:30Z" is refused
// for its missing seconds. The fraction is kept, though isoDateText() drops it when the date is
// written again.
std::optional<Date> parseIsoDate(std::string_view text) {
  std::size_t pos = 0;
  const auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, '-'))
    return std::nullopt;
  const auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-'))
    return std::nullopt;
  const auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, 'T'))
    return std::nullopt;
  const auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':'))
    return std::nullopt;
  const auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':'))
    return std::nullopt;
  const auto second = digits(text, pos, 2);
  // The calendar date is checked before it is turned into a day number below. A second of 60 is
  // refused, so leap seconds cannot be given.
  if (!second || !isCivilDate(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  double fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
    double scale = 0.1;
    const std::size_t first = pos;
    while (pos < text.size() && isDigit(text[pos])) {
      fraction += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A point without digits after it is refused.
    if (pos == first)
      return std::nullopt;
  }
  std::int64_t offset = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    // The sign is kept apart from the hours because these may be 0: "-00:30" has to give -1800,
    // and a negative zero hour could not carry the sign.
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offsetHours = digits(text, pos, 2);
    if (!offsetHours || !expect(text, pos, ':'))
      return std::nullopt;
    const auto offsetMinutes = digits(text, pos, 2);
    if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
      return std::nullopt;
    offset = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
  } else {
    // Without a zone the text names no definite instant, so it is refused rather than read as UTC
    // or local time.
    return std::nullopt;
  }
  // Refuses trailing text, such as a second "Z" or a space.
  if (pos != text.size())
    return std::nullopt;
  const std::int64_t days =
      daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // The offset is subtracted, since a zone ahead of UTC reaches a clock time earlier:
  // 12:00:00+02:00 is 43200 - 7200 = 36000 s into the day, which is 10:00:00Z.
  const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
  return Date::fromSecondsSince1970(static_cast<double>(seconds) + fraction);
}

Json parseBody(std::string_view body) {
  // Tested apart from the parsing, so that a missing body gets a message of its own.
  if (body.empty())
    throw JsonDecodeError("the body is empty");
  Json value = parseJson(body);
  // A valid array or a bare number is refused too, because the fromJson() readers look their
  // fields up by key.
  if (!value.is_object())
    throw JsonDecodeError("the body is not a JSON object");
  return value;
}

std::string apiText(const Json& value) {
  return jsonText(value);
}

// ---- Small records ----

Json toJson(const APIError& value) {
  Json j = Json::object();
  j["error"] = value.error;
  // Written only when true, so a reader must take a missing key as false.
  if (value.changed)
    j["changed"] = true;
  return j;
}

Json toJson(const APIReply& value) {
  Json j = Json::object();
  j["reply"] = value.reply;
  return j;
}

void fromJson(const Json& json, APICommand& value) {
  value.text = json::requiredString(json, "text");
}

// ---- Items ----

APIItem::APIItem(const PavItem& item, const std::vector<std::string>& givenTags, Date now,
                 const Calendar& calendar)
    : id(item.id),
      kind(rawValue(item.kind)),
      title(item.title),
      detail(item.detail()),
      list(item.listName),
      listID(item.listID),
      due(item.due),
      dueHasTime(item.dueHasTime),
      start(item.start),
      end(item.end),
      allDay(item.allDay),
      completed(item.completed),
      completedAt(item.completedAt),
      createdAt(item.createdAt),
      overdue(item.isOverdue(now, calendar)),
      location(item.location),
      highPriority(item.priority == Priority::high),
      recurring(item.recurring.value_or(false)) {
  // Joins the caller's tags with those of the item's notes and drops exact repeats; the sort is
  // needed for that. No case is changed here, so "Home" and "home" among the given tags stay two
  // tags.
  tags = givenTags;
  for (std::string& tag : item.noteTags())
    tags.push_back(std::move(tag));
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  if (item.url)
    url = item.url->absoluteString();
}

Json toJson(const APIItem& value) {
  return valueOf(value);
}

// Fills the value field by field, so an error halfway leaves it partly filled. decodeObject()
// drops such a value, and a direct caller must not use it after a throw.
void fromJson(const Json& json, APIItem& value) {
  value.id = json::requiredString(json, "id");
  value.kind = json::requiredString(json, "kind");
  value.title = json::requiredString(json, "title");
  value.detail = json::optionalString(json, "detail");
  value.list = json::requiredString(json, "list");
  value.listID = json::optionalString(json, "listID");
  value.due = optionalIsoDate(json, "due");
  value.dueHasTime = json::requiredBool(json, "dueHasTime");
  value.start = optionalIsoDate(json, "start");
  value.end = optionalIsoDate(json, "end");
  value.allDay = json::requiredBool(json, "allDay");
  value.completed = json::requiredBool(json, "completed");
  value.completedAt = optionalIsoDate(json, "completedAt");
  value.createdAt = optionalIsoDate(json, "createdAt");
  value.overdue = json::requiredBool(json, "overdue");
  value.tags = requiredStrings(json, "tags");
  value.location = json::optionalString(json, "location");
  value.url = json::optionalString(json, "url");
  value.highPriority = json::requiredBool(json, "highPriority");
  value.recurring = json::requiredBool(json, "recurring");
  value.sourceImage = json::optionalString(json, "sourceImage");
}

// Checks presence and type alone; what the kind, the title and the times may be is left to
// validateItemWrite(). The flags have no default, so a form without "allDay" is refused.
void fromJson(const Json& json, APIItemWrite& value) {
  value.kind = json::requiredString(json, "kind");
  value.title = json::requiredString(json, "title");
  value.detail = json::optionalString(json, "detail");
  value.tags = requiredStrings(json, "tags");
  value.due = optionalIsoDate(json, "due");
  value.dueHasTime = json::requiredBool(json, "dueHasTime");
  value.start = optionalIsoDate(json, "start");
  value.end = optionalIsoDate(json, "end");
  value.allDay = json::requiredBool(json, "allDay");
  value.location = json::optionalString(json, "location");
  value.highPriority = json::requiredBool(json, "highPriority");
}

// Writes the keys that the reader above expects, with its required ones unconditional, so a form
// can be read back from the result.
Json toJson(const APIItemWrite& value) {
  Json j = Json::object();
  j["kind"] = value.kind;
  j["title"] = value.title;
  put(j, "detail", value.detail);
  j["tags"] = toJson(value.tags);
  putDate(j, "due", value.due);
  j["dueHasTime"] = value.dueHasTime;
  putDate(j, "start", value.start);
  putDate(j, "end", value.end);
  j["allDay"] = value.allDay;
  put(j, "location", value.location);
  j["highPriority"] = value.highPriority;
  return j;
}

void validateItemWrite(const APIItemWrite& form) {
  // The kind comes first because the rule for events depends on it. Links and notes are known
  // kinds too, but this form does not create them.
  const auto kind = itemKindFromRawValue(form.kind);
  if (!kind || *kind == ItemKind::bookmark || *kind == ItemKind::note)
    throw ItemStoreError::unsupported("Choose a reminder, todo, task or event.");
  // A title of nothing but spaces or line breaks counts as empty.
  if (text::trimWhitespaceAndNewlines(form.title).empty())
    throw ItemStoreError::unsupported("Please enter a title.");
  // Both ends are needed, and the end must be strictly later: an event from 10:00 to 10:00 is
  // refused. The tests for presence stand first, so that the comparison does not read an empty
  // optional.
  if (*kind == ItemKind::event && (!form.start || !form.end || !(*form.end > *form.start)))
    throw ItemStoreError::unsupported("The event must end after it starts.");
  // The flag says that the due date carries a time, so without a date it has nothing to refer to.
  if (!form.due && form.dueHasTime)
    throw ItemStoreError::unsupported("Choose a due date before adding a time.");
  validateDashboardTags(form.tags);
}

ResolvedCapture captureOf(const APIItemWrite& form) {
  // Has to stay first: an unknown kind throws here, which is what makes reading the optional kind
  // below valid.
  validateItemWrite(form);
  ResolvedCapture capture;
  CaptureGuess& guess = capture.guess;
  guess.kind = *itemKindFromRawValue(form.kind);
  // The form is checked in trimmed form but keeps its own spaces, so the title is trimmed again
  // for the capture.
  guess.title = text::trimWhitespaceAndNewlines(form.title);
  guess.tags = dashboardTags(form.tags);
  guess.priority = form.highPriority ? Priority::high : Priority::none;
  // The fields are taken as given in the form and not inferred from free text, so the guess
  // carries full confidence.
  guess.confidence = 1.0;
  guess.source = CaptureGuess::Source::prefix;
  guess.detail = form.detail;
  guess.location = form.location;
  // An event takes its date from start and end, and a "due" sent with it is not used; for the
  // other kinds it is the reverse. The third value tells whether the time of day counts: false for
  // an all-day event and for a due date without a time.
  if (guess.kind == ItemKind::event) {
    if (form.start)
      capture.date = ResolvedDate{*form.start, form.end, !form.allDay, ""};
  } else if (form.due) {
    capture.date = ResolvedDate{*form.due, std::nullopt, form.dueHasTime, ""};
  }
  return capture;
}

// Every field may be missing, so {} is a valid patch that sets nothing. "edit" and "base", when
// given, must each be a whole item form: one with just a title is refused.
void fromJson(const Json& json, APIItemPatch& value) {
  value.completed = json::optionalBool(json, "completed");
  value.when = json::optionalString(json, "when");
  value.snooze = json::optionalString(json, "snooze");
  value.title = json::optionalString(json, "title");
  value.edit = optionalObject<APIItemWrite>(json, "edit");
  value.base = optionalObject<APIItemWrite>(json, "base");
  value.occurrenceStart = optionalIsoDate(json, "occurrenceStart");
}

// An empty object is enough; "occurrenceStart" is read when given, and a malformed one throws.
void fromJson(const Json& json, APIDelete& value) {
  value.occurrenceStart = optionalIsoDate(json, "occurrenceStart");
}

Json toJson(const APIDeleted& value) {
  Json j = Json::object();
  j["title"] = value.title;
  // Without an undo id the key is left out, not written as null.
  put(j, "undoID", value.undoID);
  return j;
}

// ---- Links and notes ----

APIBookmark::APIBookmark(const Bookmark& bookmark)
    : id(bookmark.id),
      url(bookmark.url.absoluteString()),
      title(bookmark.displayTitle()),
      summary(bookmark.displaySummary()),
      tags(bookmark.tags),
      createdAt(bookmark.createdAt),
      video(YouTube::videoID(bookmark.url).has_value()) {
  // Prefers the stored site name and falls back to the host of the address. With neither, `site`
  // is left unset, and toJson() then omits the key.
  if (bookmark.site)
    site = bookmark.site;
  else if (!bookmark.url.host().empty())
    site = bookmark.url.host();
  // A thumbnail derived from the video address wins over the stored image, which serves when there
  // is none.
  if (const auto thumbnail = YouTube::thumbnail(bookmark.url))
    imageURL = thumbnail->absoluteString();
  else if (bookmark.imageURL)
    imageURL = bookmark.imageURL->absoluteString();
  if (bookmark.iconURL)
    iconURL = bookmark.iconURL->absoluteString();
}

Json toJson(const APIBookmark& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["url"] = value.url;
  j["title"] = value.title;
  put(j, "site", value.site);
  put(j, "summary", value.summary);
  j["tags"] = toJson(value.tags);
  j["createdAt"] = isoDateText(value.createdAt);
  put(j, "imageURL", value.imageURL);
  put(j, "iconURL", value.iconURL);
  j["video"] = value.video;
  return j;
}

// Needed for reading a cited link back inside a chat answer. The date is required here, so a null
// "createdAt" is an error and not an absent value.
void fromJson(const Json& json, APIBookmark& value) {
  value.id = json::requiredInt(json, "id");
  value.url = json::requiredString(json, "url");
  value.title = json::requiredString(json, "title");
  value.site = json::optionalString(json, "site");
  value.summary = json::optionalString(json, "summary");
  value.tags = requiredStrings(json, "tags");
  value.createdAt = requiredIsoDate(json, "createdAt");
  value.imageURL = json::optionalString(json, "imageURL");
  value.iconURL = json::optionalString(json, "iconURL");
  value.video = json::requiredBool(json, "video");
}

// Checks that the address is a string, not that it is a usable one.
void fromJson(const Json& json, APIBookmarkWrite& value) {
  value.url = json::requiredString(json, "url");
  value.title = json::requiredString(json, "title");
  value.summary = json::optionalString(json, "summary");
  value.tags = requiredStrings(json, "tags");
}

APINote::APINote(const InboxNote& note)
    : id(note.id),
      title(note.title),
      text(note.text),
      summary(note.summary),
      tags(noteHashtags(note)),
      createdAt(note.createdAt) {}

Json toJson(const APINote& value) {
  Json j = Json::object();
  j["id"] = value.id;
  put(j, "title", value.title);
  j["text"] = value.text;
  put(j, "summary", value.summary);
  j["tags"] = toJson(value.tags);
  j["createdAt"] = isoDateText(value.createdAt);
  // The constructor from an InboxNote does not fill this field, so whoever wants the key in the
  // answer must set it afterwards.
  put(j, "sourceImage", value.sourceImage);
  return j;
}

// An empty "text" passes here, since just its presence and type are checked. A null title reads as
// none.
void fromJson(const Json& json, APINoteWrite& value) {
  value.text = json::requiredString(json, "text");
  value.title = json::optionalString(json, "title");
}

// ---- Activity ----

APIActivity::APIActivity(const Activity& activity)
    : id(activity.id),
      at(activity.at),
      input(activity.input),
      result(activity.result),
      outcome(rawValue(activity.outcome)) {}

Json toJson(const APIActivity& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["at"] = isoDateText(value.at);
  put(j, "input", value.input);
  put(j, "result", value.result);
  j["outcome"] = value.outcome;
  return j;
}

Json toJson(const APIOutbox& value) {
  Json j = Json::object();
  // Written even when it is 0, unlike the error and the pause below, whose missing keys tell that
  // there is nothing to report.
  j["queued"] = value.queued;
  put(j, "error", value.error);
  putDate(j, "pausedUntil", value.pausedUntil);
  put(j, "pause", value.pause);
  return j;
}

// ---- Settings ----

Json toJson(const APISource& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["title"] = value.title;
  j["isReminders"] = value.isReminders;
  j["watched"] = value.watched;
  put(j, "color", value.color);
  return j;
}

Json toJson(const APISettings& value) {
  Json j = Json::object();
  j["alertMode"] = value.alertMode;
  j["leadMinutes"] = value.leadMinutes;
  // These two are left out when unset; the other keys are written in each answer.
  put(j, "quietHours", value.quietHours);
  put(j, "digest", value.digest);
  j["announce"] = value.announce;
  j["repliesOnCapture"] = value.repliesOnCapture;
  j["sources"] = toJson(value.sources);
  j["intelligence"] = value.intelligence;
  return j;
}

// A field that is missing or null stays empty, so the two cannot be told apart afterwards. The
// sources and "intelligence" of the settings answer are not read here and have no effect if sent
// back. Whether the words and minutes make sense is not checked at this point.
void fromJson(const Json& json, APISettingsPatch& value) {
  value.alertMode = json::optionalString(json, "alertMode");
  value.leadMinutes = json::optionalInt(json, "leadMinutes");
  value.quietHours = json::optionalString(json, "quietHours");
  value.digest = json::optionalString(json, "digest");
  value.announce = json::optionalString(json, "announce");
  value.repliesOnCapture = json::optionalBool(json, "repliesOnCapture");
}

// ---- Health ----

Json toJson(const APIHealth& value) {
  return valueOf(value);
}

APIHealthDay::APIHealthDay(const HealthDay& row)
    : day(row.day),
      steps(row.steps),
      activeKcal(row.activeKcal),
      spo2(row.spo2),
      updatedAt(row.updatedAt) {}

Json toJson(const APIHealthDay& value) {
  Json j = Json::object();
  // The day goes out as it is stored, while the time of the update is converted to UTC text.
  j["day"] = value.day;
  put(j, "steps", value.steps);
  put(j, "activeKcal", value.activeKcal);
  put(j, "spo2", value.spo2);
  j["updatedAt"] = isoDateText(value.updatedAt);
  return j;
}

// ---- Today ----

Json toJson(const APIToday& value) {
  return valueOf(value);
}

// Writes the answer straight into a string, without building the whole JSON value first. The
// writer and the sink refer to `out` and to each other in turn, so they are declared in this
// order, and the object must be closed before the text is returned.
std::string apiText(const APIToday& value) {
  std::string out;
  JsonWriter writer(out);
  TextSink sink(writer);
  writer.beginObject();
  writeMembers(sink, value);
  writer.endObject();
  return out;
}

// ---- Search ----

Json toJson(const APISearch& value) {
  Json j = Json::object();
  // The three keys are written for an empty result as well, so a reader need not test for them.
  j["items"] = toJson(value.items);
  j["notes"] = toJson(value.notes);
  j["links"] = toJson(value.links);
  return j;
}

// ---- Questions and conversations ----

void fromJson(const Json& json, APIAsk& value) {
  value.text = json::requiredString(json, "text");
  // No agent leaves the choice open, but a name that is given must be known. The field is assigned
  // in both cases, so an agent left from an earlier use of the value is cleared.
  value.agent = present(json, "agent") ? std::optional(requiredAgent(json, "agent")) : std::nullopt;
  value.thread = json::optionalString(json, "thread");
}

Json toJson(const APICited& value) {
  Json j = Json::object();
  j["n"] = value.n;
  j["kind"] = value.kind;
  j["title"] = value.title;
  put(j, "status", value.status);
  put(j, "group", value.group);
  j["detail"] = value.detail;
  j["tags"] = toJson(value.tags);
  // The item and the link are nested as full records, whereas a note is given by its id alone.
  putRecord(j, "item", value.item);
  putRecord(j, "bookmark", value.bookmark);
  put(j, "noteID", value.noteID);
  return j;
}

void fromJson(const Json& json, APICited& value) {
  value.n = json::requiredInt(json, "n");
  value.kind = json::requiredString(json, "kind");
  value.title = json::requiredString(json, "title");
  value.status = json::optionalString(json, "status");
  value.group = json::optionalString(json, "group");
  value.detail = json::requiredString(json, "detail");
  value.tags = requiredStrings(json, "tags");
  // Inside an answer the keys of an error add up: a "due" that is a number in a cited item reads
  // "items.item.due: ...". The position in the list is not part of it.
  value.item = optionalObject<APIItem>(json, "item");
  value.bookmark = optionalObject<APIBookmark>(json, "bookmark");
  value.noteID = json::optionalInt(json, "noteID");
}

Json toJson(const APIChatAnswer& value) {
  Json j = Json::object();
  j["agent"] = rawValue(value.agent);
  j["text"] = value.text;
  j["items"] = toJson(value.items);
  j["more"] = value.more;
  // An explicit array, so that an answer without lookups has [] here. Json(lookup) uses the
  // conversion that belongs to the type, the counterpart of get<AskLookup>() in the reader below.
  Json sources = Json::array();
  for (const AskLookup& lookup : value.sources)
    sources.push_back(Json(lookup));
  j["sources"] = std::move(sources);
  put(j, "note", value.note);
  put(j, "thread", value.thread);
  put(j, "threadTitle", value.threadTitle);
  put(j, "threadSummary", value.threadSummary);
  return j;
}

void fromJson(const Json& json, APIChatAnswer& value) {
  value.agent = requiredAgent(json, "agent");
  value.text = json::requiredString(json, "text");
  // The lists are filled by appending, so they are emptied first; otherwise a value used twice
  // would keep the entries of its first reading.
  value.items.clear();
  for (const Json& element : requiredArray(json, "items"))
    value.items.push_back(decodeObject<APICited>(element, "items"));
  value.more = json::requiredInt(json, "more");
  value.sources.clear();
  for (const Json& element : requiredArray(json, "sources"))
    value.sources.push_back(element.get<AskLookup>());
  value.note = json::optionalString(json, "note");
  value.thread = json::optionalString(json, "thread");
  value.threadTitle = json::optionalString(json, "threadTitle");
  value.threadSummary = json::optionalString(json, "threadSummary");
}

Json toJson(const APIChatThread& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["title"] = value.title;
  put(j, "summary", value.summary);
  j["updatedAt"] = isoDateText(value.updatedAt);
  j["messageCount"] = value.messageCount;
  // Left out for a thread without a last agent. rawValue() takes a plain agent, so the optional is
  // tested first.
  if (value.lastAgent)
    j["lastAgent"] = rawValue(*value.lastAgent);
  return j;
}

Json toJson(const APIChatMessage& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["role"] = value.role;
  put(j, "text", value.text);
  put(j, "agent", value.agent);
  // Nests the whole answer under the message. As the text is optional as well, a reader must be
  // ready for a message with either one missing.
  putRecord(j, "answer", value.answer);
  return j;
}

Json toJson(const APIChatThreadDetail& value) {
  Json j = Json::object();
  j["id"] = value.id;
  j["title"] = value.title;
  put(j, "summary", value.summary);
  // Carries the messages themselves, where the thread record above gives their number.
  j["messages"] = toJson(value.messages);
  return j;
}

}  // namespace pavisk
