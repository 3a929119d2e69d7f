#pragma once

// The dashboard's wire records and the one set of rules they share on the
// wire: keys are the field names in field order, optional fields without a
// value are left out (null is never written), dates are ISO 8601 date-times
// in whole seconds written in UTC with "Z", closed sets travel as their
// lower-case words. On input a required key that is missing, null or of the
// wrong type fails the whole body with JsonDecodeError; an optional key may
// be missing or null; unknown keys are ignored.
//
// toJson() writes a record; fromJson() reads one and throws JsonDecodeError
// (what() names the key and the reason).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/agent_choice.hpp"
#include "core/ask/ask_types.hpp"
#include "core/capture/vocabulary.hpp"
#include "model/api_writes.hpp"
#include "model/pav_item.hpp"
#include "core/store/activity.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/health_day.hpp"
#include "core/store/inbox_note.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/json.hpp"

namespace pavisk {

// ---- Dates on the wire ----

// "2026-03-04T17:30:00Z": the instant in UTC, fractional seconds dropped.
std::string isoDateText(Date date);
// A date-time "yyyy-MM-ddTHH:mm:ss", optionally with a fraction of a second,
// then "Z" or a numeric offset ("+01:00"). Absent for anything else (a date
// without a time, a number, a missing zone).
std::optional<Date> parseIsoDate(std::string_view text);

// The text of a request body as a JSON object: JsonDecodeError when it is
// empty, not JSON (invalid UTF-8 included) or not an object.
Json parseBody(std::string_view body);

// ---- The error envelope and small answers ----

struct APIError {
  std::string error;
  // The change the request asked for was made all the same: only its undo
  // record could not be written, so it stands and cannot be undone. Sent as
  // "changed": true, and left out otherwise.
  bool changed = false;
  bool operator==(const APIError&) const = default;
};
Json toJson(const APIError& value);

struct APIReply {
  std::string reply;
  bool operator==(const APIReply&) const = default;
};
Json toJson(const APIReply& value);

struct APICommand {
  std::string text;
  bool operator==(const APICommand&) const = default;
};
void fromJson(const Json& json, APICommand& value);

// ---- Items ----

struct APIItem {
  std::string id;
  std::string kind;
  std::string title;
  std::optional<std::string> detail;
  std::string list;
  std::optional<std::string> listID;
  std::optional<Date> due;
  bool dueHasTime = false;
  std::optional<Date> start;
  std::optional<Date> end;
  bool allDay = false;
  bool completed = false;
  std::optional<Date> completedAt;
  std::optional<Date> createdAt;
  bool overdue = false;
  std::vector<std::string> tags;
  std::optional<std::string> location;
  std::optional<std::string> url;
  bool highPriority = false;
  bool recurring = false;
  std::optional<std::string> sourceImage;

  APIItem() = default;
  // The item as the dashboard shows it at `now`: `tags` with the item's note
  // tags, repeats removed, in code-point order; `overdue` in `calendar`; no
  // source image.
  APIItem(const PavItem& item, const std::vector<std::string>& tags, Date now,
          const Calendar& calendar);

  bool operator==(const APIItem&) const = default;
};
Json toJson(const APIItem& value);
void fromJson(const Json& json, APIItem& value);

void fromJson(const Json& json, APIItemWrite& value);
Json toJson(const APIItemWrite& value);

// Checks the form in a fixed order and throws ItemStoreError::unsupported
// with the first refusal: the kind, the title, an event's start and end, a
// time without a due date, then the tags.
void validateItemWrite(const APIItemWrite& form);
// The form as a capture that says exactly what the form says (no date
// phrase is read, a reminder without a date stays a reminder). Validates
// first.
ResolvedCapture captureOf(const APIItemWrite& form);

struct APIItemPatch {
  std::optional<bool> completed;
  std::optional<std::string> when;
  // A duration or date phrase to snooze by, as the chat's snooze reads it (a
  // duration counts from now); events are refused.
  std::optional<std::string> snooze;
  std::optional<std::string> title;
  std::optional<APIItemWrite> edit;
  std::optional<APIItemWrite> base;
  std::optional<Date> occurrenceStart;
  bool operator==(const APIItemPatch&) const = default;
};
void fromJson(const Json& json, APIItemPatch& value);

struct APIDelete {
  std::optional<Date> occurrenceStart;
  bool operator==(const APIDelete&) const = default;
};
void fromJson(const Json& json, APIDelete& value);

struct APIDeleted {
  std::string title;
  // Absent only when the engine could not write the undo row (the deletion
  // stands); the key is then left out.
  std::optional<std::int64_t> undoID;
  bool operator==(const APIDeleted&) const = default;
};
Json toJson(const APIDeleted& value);

// ---- Links and notes ----

struct APIBookmark {
  std::int64_t id = 0;
  std::string url;
  std::string title;
  std::optional<std::string> site;
  std::optional<std::string> summary;
  std::vector<std::string> tags;
  Date createdAt;
  std::optional<std::string> imageURL;
  std::optional<std::string> iconURL;
  bool video = false;

  APIBookmark() = default;
  explicit APIBookmark(const Bookmark& bookmark);
  bool operator==(const APIBookmark&) const = default;
};
Json toJson(const APIBookmark& value);
void fromJson(const Json& json, APIBookmark& value);

void fromJson(const Json& json, APIBookmarkWrite& value);

struct APINote {
  std::int64_t id = 0;
  std::optional<std::string> title;
  std::string text;
  std::optional<std::string> summary;
  std::vector<std::string> tags;
  Date createdAt;
  std::optional<std::string> sourceImage;

  APINote() = default;
  // The note with the "#" tags of its text and title; no source image.
  explicit APINote(const InboxNote& note);
  bool operator==(const APINote&) const = default;
};
Json toJson(const APINote& value);

struct APINoteWrite {
  std::string text;
  std::optional<std::string> title;
  bool operator==(const APINoteWrite&) const = default;
};
void fromJson(const Json& json, APINoteWrite& value);

// ---- Activity ----

struct APIActivity {
  std::int64_t id = 0;
  Date at;
  std::optional<std::string> input;
  std::optional<std::string> result;
  std::string outcome;

  APIActivity() = default;
  explicit APIActivity(const Activity& activity);
  bool operator==(const APIActivity&) const = default;
};
Json toJson(const APIActivity& value);

// The replies on their way to the chat: how many wait, the last sending
// problem, and the pause of the rate limiter while it lasts (its end, and
// the line that says it).
struct APIOutbox {
  std::int64_t queued = 0;
  std::optional<std::string> error;
  std::optional<Date> pausedUntil;
  std::optional<std::string> pause;
  bool operator==(const APIOutbox&) const = default;
};
Json toJson(const APIOutbox& value);

// ---- Settings ----

// One reminder list or calendar on offer, with whether it is watched.
struct APISource {
  std::string id;
  std::string title;
  bool isReminders = false;
  bool watched = false;
  std::optional<std::string> color;  // "#rrggbb"

  bool operator==(const APISource&) const = default;
};
Json toJson(const APISource& value);

struct APISettings {
  std::string alertMode;
  std::int64_t leadMinutes = 0;
  std::optional<std::string> quietHours;
  std::optional<std::string> digest;
  std::string announce;
  bool repliesOnCapture = false;
  std::vector<APISource> sources;
  bool intelligence = false;
  bool operator==(const APISettings&) const = default;
};
Json toJson(const APISettings& value);

struct APISettingsPatch {
  std::optional<std::string> alertMode;
  std::optional<std::int64_t> leadMinutes;
  std::optional<std::string> quietHours;
  std::optional<std::string> digest;
  std::optional<std::string> announce;
  std::optional<bool> repliesOnCapture;
  bool operator==(const APISettingsPatch&) const = default;
};
void fromJson(const Json& json, APISettingsPatch& value);

// ---- Health ----

struct APIHealth {
  std::optional<std::int64_t> steps;
  std::optional<std::int64_t> activeKcal;
  std::optional<double> spo2;
  Date updatedAt;
  std::optional<std::int64_t> averageSteps;
  bool operator==(const APIHealth&) const = default;
};
Json toJson(const APIHealth& value);

struct APIHealthDay {
  std::string day;
  std::optional<std::int64_t> steps;
  std::optional<std::int64_t> activeKcal;
  std::optional<double> spo2;
  Date updatedAt;

  APIHealthDay() = default;
  explicit APIHealthDay(const HealthDay& row);
  bool operator==(const APIHealthDay&) const = default;
};
Json toJson(const APIHealthDay& value);

// ---- Today ----

struct APIToday {
  struct Glance {
    std::int64_t open = 0;
    std::int64_t due = 0;
    std::int64_t overdue = 0;
    std::int64_t events = 0;
    std::int64_t bookmarksThisWeek = 0;
    std::int64_t doneToday = 0;
    bool operator==(const Glance&) const = default;
  };

  Date date;
  std::string greeting;
  Glance glance;
  std::vector<APIItem> overdue;
  std::vector<APIItem> timeline;
  std::vector<APIItem> anytime;
  std::optional<APIItem> nextEvent;
  std::optional<APIHealth> health;
  bool operator==(const APIToday&) const = default;
};
Json toJson(const APIToday& value);
// The same text as apiText(toJson(value)), written without building the value.
std::string apiText(const APIToday& value);

// ---- Search ----

struct APISearch {
  std::vector<APIItem> items;
  std::vector<APINote> notes;
  std::vector<APIBookmark> links;
  bool operator==(const APISearch&) const = default;
};
Json toJson(const APISearch& value);

// ---- Questions and conversations ----

struct APIAsk {
  std::string text;
  std::optional<AskAgent> agent;
  std::optional<std::string> thread;
  bool operator==(const APIAsk&) const = default;
};
void fromJson(const Json& json, APIAsk& value);

struct APICited {
  std::int64_t n = 0;
  std::string kind;
  std::string title;
  std::optional<std::string> status;
  std::optional<std::string> group;
  std::string detail;
  std::vector<std::string> tags;
  std::optional<APIItem> item;
  std::optional<APIBookmark> bookmark;
  std::optional<std::int64_t> noteID;
  bool operator==(const APICited&) const = default;
};
Json toJson(const APICited& value);
void fromJson(const Json& json, APICited& value);

struct APIChatAnswer {
  AskAgent agent = AskAgent::automatic;
  std::string text;
  std::vector<APICited> items;
  std::int64_t more = 0;
  std::vector<AskLookup> sources;
  std::optional<std::string> note;
  std::optional<std::string> thread;
  std::optional<std::string> threadTitle;
  std::optional<std::string> threadSummary;
  bool operator==(const APIChatAnswer&) const = default;
};
Json toJson(const APIChatAnswer& value);
void fromJson(const Json& json, APIChatAnswer& value);

struct APIChatThread {
  std::string id;
  std::string title;
  std::optional<std::string> summary;
  Date updatedAt;
  std::int64_t messageCount = 0;
  std::optional<AskAgent> lastAgent;
  bool operator==(const APIChatThread&) const = default;
};
Json toJson(const APIChatThread& value);

struct APIChatMessage {
  std::string id;
  std::string role;
  std::optional<std::string> text;
  std::optional<std::string> agent;
  std::optional<APIChatAnswer> answer;
  bool operator==(const APIChatMessage&) const = default;
};
Json toJson(const APIChatMessage& value);

struct APIChatThreadDetail {
  std::string id;
  std::string title;
  std::optional<std::string> summary;
  std::vector<APIChatMessage> messages;
  bool operator==(const APIChatThreadDetail&) const = default;
};
Json toJson(const APIChatThreadDetail& value);

// ---- Lists ----

template <typename T>
Json toJson(const std::vector<T>& values) {
  Json array = Json::array();
  for (const T& value : values)
    array.push_back(toJson(value));
  return array;
}
inline Json toJson(const std::vector<std::string>& values) {
  Json array = Json::array();
  for (const std::string& value : values)
    array.push_back(value);
  return array;
}

// The text of the value as every answer is written: compact, keys in field
// order, integral numbers without a fraction.
std::string apiText(const Json& value);

}  // namespace pavisk
