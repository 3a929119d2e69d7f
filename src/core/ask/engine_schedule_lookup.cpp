// The schedule look-up: what is on, due or done in one day or a short range
// named in words. Events, open reminders due in the window (and the overdue
// ones when the window holds today) and what was completed in it are listed
// in day order and catalogued for the answer.
//
// All day arithmetic is done in the engine's calendar, so a window is made of
// whole days of the user's zone even across a daylight-saving change.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/capture/date_resolver.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::size_t kScheduleCompletedLimit = 100;

// The days a range word covers: start included, end excluded, both at the
// start of a day.
struct Window {
  Date start;
  Date end;
};

bool among(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The range as the table reads it: lower-cased, without white space, line
// breaks or punctuation at either end.
std::string rangeWord(std::string_view range) {
  return text::lowercased(text::trimming(
      range, [](UChar32 c) { return text::isWhitespaceOrNewline(c) || text::isPunctuation(c); }));
}

bool isOverdueWord(std::string_view word) {
  return among(word, {"overdue", "late", "missed", "past due"});
}

}  // namespace

std::string EntryLookups::toolSchedule(const std::string& range) {
  return lookupText([&]() -> std::string {
    // The overdue words read the reminders only, through the items look-up.
    requireReadable(true, !isOverdueWord(rangeWord(range)));
    const Date now = clock_.now();
    const Date today = calendar_.startOfDay(now);
    const int weekday = calendar_.weekday(today);
    const std::string word = rangeWord(range);
    const auto days = [&](std::int64_t n) { return daysFrom(today, n); };

    std::optional<Window> window;
    if (word.empty() || among(word, {"today", "now", "tonight", "this morning", "this afternoon",
                                     "this evening", "day"})) {
      window = Window{today, days(1)};
    } else if (word == "tomorrow") {
      window = Window{days(1), days(2)};
    } else if (word == "yesterday") {
      window = Window{days(-1), today};
    } else if (among(word, {"week", "this week", "next 7 days", "7 days", "upcoming", "coming up",
                            "soon"})) {
      window = Window{today, days(7)};
    } else if (word == "next week") {
      // The first Monday after today, never today itself.
      const int ahead = (9 - weekday) % 7;
      const Date monday = days(ahead == 0 ? 7 : ahead);
      window = Window{monday, daysFrom(monday, 7)};
    } else if (among(word, {"last week", "past week", "last 7 days"})) {
      window = Window{days(-7), days(1)};
    } else if (among(word, {"weekend", "this weekend"})) {
      // The coming Saturday (today on a Saturday); on a Sunday the weekend
      // that is still running.
      const Date saturday = days(weekday == 1 ? -1 : 7 - weekday);
      window = Window{std::max(today, saturday), daysFrom(saturday, 2)};
    } else if (among(word, {"month", "this month", "next 30 days"})) {
      window = Window{today, days(30)};
    } else if (word == "next month") {
      // The calendar month after the current one.
      const DateComponents parts = calendar_.components(today);
      const auto first = calendar_.date(parts.year, parts.month, 1);
      const auto next = first ? calendar_.adding(*first, CalendarUnit::month, 1) : std::nullopt;
      const auto after = next ? calendar_.adding(*next, CalendarUnit::month, 1) : std::nullopt;
      if (!next || !after)
        throw std::runtime_error("The calendar can't count next month.");
      window = Window{calendar_.startOfDay(*next), calendar_.startOfDay(*after)};
    } else if (isOverdueWord(word)) {
      return toolItems("all", "overdue", std::nullopt, std::nullopt);
    } else if (const auto date = DateResolver::resolve(word, now, calendar_)) {
      const Date start = calendar_.startOfDay(date->start);
      window = Window{start, daysFrom(start, 1)};
    } else {
      return "Couldn't read \u201C" + range +
             "\u201D. Use today, tomorrow, yesterday, week, next week, last week, weekend, "
             "overdue, a weekday like fri, or a date like oct 12.";
    }
    const auto [start, end] = *window;

    // What is read stays where it was read; the entries point into it.
    const ItemStore::SharedItems events = items_.sharedEvents(start, end);
    std::vector<const PavItem*> entries = ItemStore::eventsInRange(*events, start, end);
    const bool holdsToday = start <= today && today < end;
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    for (const PavItem* item : ItemStore::remindersDueBefore(*open, end)) {
      if (*item->due >= start || (holdsToday && item->isOverdue(now, calendar_)))
        entries.push_back(item);
    }
    std::vector<PavItem> completed;
    if (start <= now) {
      completed = items_.completedReminders(start, kScheduleCompletedLimit);
      for (const PavItem& item : completed) {
        if (item.completedAt && *item.completedAt < end)
          entries.push_back(&item);
      }
    }

    std::vector<int> numbers;
    const FoundTagsScope tags(*this, entries.size());
    sortByDay(entries, false);
    for (const PavItem* item : entries) {
      Found entry = found(*item, now);
      entry.scheduled = true;
      numbers.push_back(catalog(std::move(entry)));
    }

    std::string label = dayText(start, now);
    if (calendar_.daysBetween(start, end) != 1)
      label += " to " + dayText(daysFrom(end, -1), now);
    askLookups_.push_back(AskLookup{"Calendar & reminders \u00B7 " + label,
                                    static_cast<std::int64_t>(numbers.size())});
    return modelView("Schedule, " + label + ":", numbers, true,
                     "Nothing scheduled, due or done " + label + ".");
  });
}

// ---- helpers the look-ups share ----

std::string EntryLookups::lookupText(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (...) {
    return "Error: " + describeError(std::current_exception());
  }
}

void EntryLookups::requireReadable(bool reminders, bool events) {
  if (auto refusal = items_.readRefusal(reminders, events)) {
    askRefusal_ = *refusal;
    throw std::move(*refusal);
  }
}

EngineReply EntryLookups::refusalReply(const ItemStoreError& refusal) {
  return textReply("\u26A0\uFE0F " + describeError(refusal));
}

Date EntryLookups::daysFrom(Date day, std::int64_t days) const {
  return calendar_.addingDays(day, days).value_or(day.adding(86400.0 * static_cast<double>(days)));
}

}  // namespace pavisk
