// A seeded random walk through the calendar store, checked step by step
// against a plain in-memory model of what the store should hold: the store's
// answers, a fresh store reading the same folder, the other programs' lines in
// the files it edits, and every file an operation should not touch.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/change_waiter.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {

// Readable failures: the records field by field.
std::string describe(const std::optional<Date>& d) {
  // The fraction of a second is dropped, so two dates less than a second apart can print the same
  // in a failure message. An absent date prints as a dash.
  return d ? std::to_string(static_cast<long long>(d->secondsSince1970())) : "-";
}
// The quotes tell an empty text, printed as "", from an absent one, printed as a bare dash. The
// walk uses both.
std::string describe(const std::optional<std::string>& s) {
  return s ? "\"" + *s + "\"" : "-";
}
std::string describeAlarms(const std::vector<CalendarAlarm>& alarms) {
  std::string out;
  for (const CalendarAlarm& a : alarms) {
    out += "[" + describe(a.absoluteDate) + " " + std::to_string(a.relativeOffset) + " " +
           std::to_string(static_cast<int>(a.proximity)) + "]";
  }
  return out;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these two overloads must stay in the
// records' namespace, outside the unnamed one below. Moved in there, failures would fall back to
// the library's default printing.
void PrintTo(const ReminderRecord& r, std::ostream* os) {
  *os << "\n  reminder " << r.identifier << " uid " << r.externalIdentifier << " \"" << r.title
      << "\" in " << r.calendarIdentifier << " url " << describe(r.url) << " notes "
      << describe(r.notes) << " alarms " << describeAlarms(r.alarms) << " modified "
      << describe(r.lastModified) << " created " << describe(r.creationDate) << " priority "
      << r.priority << " completed " << r.completed << " at " << describe(r.completionDate);
  // Hour, minute and second print one by one with a dash for a missing part, so a date-only due
  // date can be told from one at midnight.
  if (r.dueDateComponents) {
    const DueDateComponents& d = *r.dueDateComponents;
    *os << " due " << d.year << "-" << d.month << "-" << d.day << " "
        << (d.hour ? std::to_string(*d.hour) : "-") << ":"
        << (d.minute ? std::to_string(*d.minute) : "-") << ":"
        << (d.second ? std::to_string(*d.second) : "-") << " " << describe(d.timeZone);
  }
}
// Only the first recurrence rule is printed, which is enough here because createEvent gives an
// event at most one.
void PrintTo(const EventRecord& e, std::ostream* os) {
  *os << "\n  event " << e.identifier << " uid " << e.externalIdentifier << " \"" << e.title
      << "\" in " << e.calendarIdentifier << " url " << describe(e.url) << " notes "
      << describe(e.notes) << " alarms " << describeAlarms(e.alarms) << " modified "
      << describe(e.lastModified) << " created " << describe(e.creationDate) << " "
      << describe(e.startDate) << ".." << describe(e.endDate) << " allDay " << e.allDay
      << " location " << describe(e.location) << " zone " << describe(e.timeZone) << " rules "
      << (e.recurrenceRules.empty() ? "-" : e.recurrenceRules[0]) << " repeating "
      << e.hasRecurrenceRules << " occurrence " << describe(e.occurrenceDate);
}

namespace {

using testing::kDay;
using testing::kHour;
using testing::kJune1NewYork;

namespace fs = std::filesystem;
using testing::readText;
using testing::TempFolder;
using testing::writeText;

using testing::unixTime;

// The walk starts at kJune1NewYork, 2025-06-01 00:00 in New York, the store's
// zone. Every date it makes lies between there and September, away from any
// clock change of the zones it uses, so occurrences of a series are a fixed
// number of seconds apart.

// Texts that stress escaping, folding and UTF-8.
const std::vector<std::string> kTitles = {
    "Buy oat milk",
    "Café ☕ déjà vu",
    "a;b,c\\d: e",
    "  padded  ",
    "Family 👩‍👩‍👧 dinner",
    "",
    "Ünïcödé that is long enough to be folded more than once by the writer, "
    "with ß, ø, 漢字 and emoji 🎉🎉🎉 near the fold",
};
// Holds both an absent note and an empty one. The model keeps them as different values, so the
// store has to give back exactly the one it was handed.
const std::vector<std::optional<std::string>> kNotes = {
    std::nullopt,
    "Ask about the boiler\n\n#home #urgent",
    "line one\nline two; with, punctuation \\ and a backslash",
    "ünïcödé\n  indented\n\ttabbed\n",
    "",
    "end with newline\n",
};
const std::vector<std::optional<std::string>> kUrls = {
    std::nullopt,
    "https://example.com/a?b=1;c=2,3",
    "https://例え.jp/パス?q=ü",
    "mailto:someone@example.com",
};
const std::vector<std::optional<std::string>> kLocations = {
    std::nullopt,
    "  Beach ",
    "Room 4; Floor 2, Building \"A\"",
    "Zürich HB",
};
// New York is also the store's zone, so the choice covers events in the store's own zone as well
// as in others.
const std::vector<std::string> kZones = {"America/New_York", "Europe/Berlin", "UTC", "Asia/Tokyo"};

// An event as the model keeps it: the record calendarItem gives, and the
// series' shape.
struct ModelEvent {
  // The start and end are those of the first occurrence. They stay so even after that occurrence
  // is excluded, because excluding one does not change the master.
  EventRecord master;
  double period = 0;  // seconds between occurrences; 0 when not repeating
  // The COUNT of the rule, before exclusions. A series of 5 with 2 excluded still has 5 here, and
  // occurrences() gives 3.
  int count = 1;
  // Compared with computed starts for exact equality of doubles. That works because every time the
  // walk makes is a whole number of seconds, which a double holds exactly.
  std::set<double> excluded;  // removed occurrences, seconds since 1970
};

using Snapshot = std::map<std::string, std::string>;

// The parameter is the seed. The same seed repeats the same walk with the same standard library,
// but the results of std::uniform_int_distribution may differ between library implementations.
class VdirCalendarStoreModelTest : public ::testing::TestWithParam<unsigned> {
 protected:
  // The store is opened in the body, not by an initializer, because open() uses folder_ and now_,
  // which are declared in this class and are all initialized by the time the body runs.
  VdirCalendarStoreModelTest() : rng_(GetParam()) { store_ = open(); }

  // The clock given to the store reads now_ at each call, so setting now_ moves the store's time
  // without reopening it. The lambda holds this, so a store must not outlive the fixture.
  std::unique_ptr<VdirCalendarStore> open() {
    return std::make_unique<VdirCalendarStore>(
        testing::folderStoreOptions(folder_.path(), [this] { return unixTime(now_.load()); }));
  }

  // ---- random choices ------------------------------------------------------

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The draw runs from 1 to 100 inclusive, so chance(0) is never true and chance(100) always is.
  bool chance(int percent) { return uniform(1, 100) <= percent; }
  // The vector must not be empty: the upper bound would be -1, below the lower one, which the
  // distribution does not allow. The result refers into the vector, so callers picking from a
  // local one copy it before it goes away.
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(uniform(0, static_cast<int>(v.size()) - 1))];
  }
  // An item of `m`, chosen by the order of creation (identifiers are
  // random, so their order would make the walk differ from run to run).
  template <typename T>
  std::string pickKey(const std::map<std::string, T>& m) {
    // created_ also keeps the identifiers of removed items and of the other kind, so it is
    // filtered by what is in the map. With created_ A, B, C and a map holding C and A, the choice
    // is between A and C, in that order. The map must have at least one entry.
    std::vector<std::string> live;
    for (const std::string& id : created_) {
      if (m.contains(id)) {
        live.push_back(id);
      }
    }
    return pick(live);
  }

  std::optional<DueDateComponents> randomDue() {
    if (chance(20)) {
      return std::nullopt;
    }
    // Days stop at 28 so that they exist in whatever month is drawn. Kind 0 is a date alone, kind
    // 1 a time without a zone, and kind 2 a time in a named zone.
    DueDateComponents d;
    d.year = 2025;
    d.month = uniform(6, 8);
    d.day = uniform(1, 28);
    int kind = uniform(0, 2);
    if (kind > 0) {
      d.hour = uniform(0, 23);
      d.minute = uniform(0, 59);
      // A second is either absent or 1 to 59, never an explicit 0. An iCalendar time always writes
      // its seconds, so 0 and absent would be the same text there.
      if (chance(30)) {
        d.second = uniform(1, 59);
      }
    }
    if (kind == 2) {
      d.timeZone = pick(kZones);
    }
    return d;
  }

  std::vector<CalendarAlarm> randomAlarms() {
    std::vector<CalendarAlarm> out;
    // None, one or two alarms. Their order counts, since the records are later compared whole.
    for (int n = uniform(0, 2); n > 0; --n) {
      switch (uniform(0, 2)) {
        case 0:
          out.push_back(
              {unixTime(kJune1NewYork + uniform(0, 90 * 24) * kHour), 0, AlarmProximity::none});
          break;
        case 1:
          // Steps of five minutes before the item, from 0 to 36 of them: 36 gives -10800 seconds,
          // three hours ahead. A draw of 0 gives -0.0, which compares equal to 0.
          out.push_back({std::nullopt, -300.0 * uniform(0, 36), AlarmProximity::none});
          break;
        default:
          out.push_back(
              {std::nullopt, 0, chance(50) ? AlarmProximity::enter : AlarmProximity::leave});
      }
    }
    return out;
  }

  // ---- the model's expectations --------------------------------------------

  // The instant a due date names, worked out independently of the store.
  static std::optional<Date> dueInstant(const DueDateComponents& d) {
    // A due date without a zone is read in the store's zone, and missing parts count as zero. So
    // 2025-07-10 alone is midnight in New York, 04:00 UTC.
    std::optional<Calendar> cal = Calendar::inZone(d.timeZone.value_or("America/New_York"));
    return cal->date(d.year, d.month, d.day, d.hour.value_or(0), d.minute.value_or(0),
                     d.second.value_or(0));
  }

  // Lists what a query for the given window should return, stepping from the first start by whole
  // periods. Each occurrence keeps the master's length.
  static std::vector<EventRecord> occurrences(const ModelEvent& m, Date from, Date to) {
    std::vector<EventRecord> out;
    double length = m.master.endDate.secondsSince(m.master.startDate);
    for (int k = 0; k < m.count; ++k) {
      Date s = m.master.startDate.adding(m.period * k);
      // An excluded occurrence still uses up its number k, so removing one does not add another at
      // the end of the series.
      if (m.excluded.contains(s.secondsSince1970())) {
        continue;
      }
      Date e = s.adding(length);
      // An occurrence belongs to the window if it overlaps it. One that ends exactly at `from` or
      // starts exactly at `to` is left out: with a window from 10:00 to 12:00, 09:00 to 10:00 is
      // out and 09:30 to 10:30 is in.
      if (!(s < to && e > from)) {
        continue;
      }
      EventRecord occ = m.master;
      // Only an event that repeats gets an occurrence date. A single event is expected back
      // exactly as its master.
      if (m.period > 0) {
        occ.startDate = s;
        occ.endDate = e;
        occ.occurrenceDate = s;
      }
      out.push_back(occ);
    }
    return out;
  }

  // Reminder queries are compared as sets, with no order expected of the store. Identifiers are
  // unique, so sorting by them puts both sides in the same order.
  static void sortById(std::vector<ReminderRecord>& v) {
    std::sort(v.begin(), v.end(),
              [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
  }
  // The identifier breaks ties between events that start together, for which the test expects no
  // particular order.
  static void sortByStart(std::vector<EventRecord>& v) {
    std::sort(v.begin(), v.end(), [](const EventRecord& a, const EventRecord& b) {
      return std::tie(a.startDate, a.identifier) < std::tie(b.startDate, b.identifier);
    });
  }

  std::vector<ReminderRecord> modelReminders(
      const std::function<bool(const ReminderRecord&)>& keep) {
    std::vector<ReminderRecord> out;
    for (const auto& [id, r] : reminders_) {
      if (keep(r)) {
        out.push_back(r);
      }
    }
    return out;
  }

  // Every answer of `store` equals the model.
  void verify(const VdirCalendarStore& store) {
    // verify() also draws from rng_, for the list, the bounds and the window below. Adding,
    // dropping or reordering a draw here changes the rest of the walk for every seed.
    for (const auto& [id, r] : reminders_) {
      std::optional<CalendarItem> item = store.calendarItem(id);
      // A failed ASSERT leaves only verify(), so run() looks for failures itself after calling it
      // in the loop.
      ASSERT_TRUE(item && std::holds_alternative<ReminderRecord>(*item)) << r.title;
      EXPECT_EQ(std::get<ReminderRecord>(*item), r);
    }
    for (const auto& [id, m] : events_) {
      std::optional<CalendarItem> item = store.calendarItem(id);
      ASSERT_TRUE(item && std::holds_alternative<EventRecord>(*item)) << m.master.title;
      EXPECT_EQ(std::get<EventRecord>(*item), m.master);
    }
    // Removed identifiers are checked for the rest of the walk, so an item that comes back later,
    // for instance in a reopened store, is noticed too.
    for (const std::string& gone : removed_) {
      EXPECT_FALSE(store.calendarItem(gone)) << gone;
    }

    auto check = [](std::vector<ReminderRecord> actual, std::vector<ReminderRecord> expected) {
      sortById(actual);
      sortById(expected);
      EXPECT_EQ(actual, expected);
    };
    check(store.incompleteReminders(std::nullopt, std::nullopt),
          modelReminders([](const auto& r) { return !r.completed; }));
    check(store.completedReminders(std::nullopt, std::nullopt, std::nullopt),
          modelReminders([](const auto& r) { return r.completed; }));
    const std::string& list = pick(lists_);
    check(store.incompleteReminders(std::nullopt, std::vector{list}),
          modelReminders(
              [&](const auto& r) { return !r.completed && r.calendarIdentifier == list; }));
    // With an end date, reminders that have no due date drop out, and so does one due exactly at
    // the end. Without one, as in the queries above, they are all expected.
    Date dueEnd = unixTime(kJune1NewYork + uniform(0, 92 * 24) * kHour);
    check(store.incompleteReminders(dueEnd, std::nullopt), modelReminders([&](const auto& r) {
            return !r.completed && r.dueDateComponents &&
                   *dueInstant(*r.dueDateComponents) < dueEnd;
          }));
    // Completions happen on the walk's one-minute clock, so these bounds often fall exactly on
    // one. The start is included and the end is not: a reminder ticked off at step 7 is expected
    // when doneFrom is now0_ + 420, but not when doneTo is.
    Date doneFrom = unixTime(now0_ + uniform(0, step_ + 1) * 60.0);
    Date doneTo = doneFrom.adding(uniform(1, 100) * 60.0);
    check(store.completedReminders(doneFrom, doneTo, std::nullopt),
          modelReminders([&](const auto& r) {
            return r.completed && r.completionDate && *r.completionDate >= doneFrom &&
                   *r.completionDate < doneTo;
          }));

    // The first window is 180 days wide, to take in whole series. The second is between one hour
    // and ten days, so it can cut through a series or an event. Its end depends on its start, so
    // the 0 is only a filler until the next statement.
    std::pair<Date, Date> windows[] = {
        {unixTime(kJune1NewYork - 30 * kDay), unixTime(kJune1NewYork + 150 * kDay)},
        {unixTime(kJune1NewYork + uniform(0, 80 * 24) * kHour), unixTime(0)},
    };
    windows[1].second = windows[1].first.adding(uniform(1, 10 * 24) * kHour);
    for (const auto& [from, to] : windows) {
      std::vector<EventRecord> expected;
      for (const auto& [id, m] : events_) {
        for (EventRecord& occ : occurrences(m, from, to)) {
          expected.push_back(std::move(occ));
        }
      }
      std::vector<EventRecord> actual = store.events(from, to, std::nullopt);
      // The order by start is checked before the test sorts the answer itself, as afterwards it
      // would hold no matter what the store returned.
      EXPECT_TRUE(std::is_sorted(actual.begin(), actual.end(), [](const auto& a, const auto& b) {
        return a.startDate < b.startDate;
      }));
      sortByStart(actual);
      sortByStart(expected);
      // The size check catches a duplicate that the two searches below would pass: A, A, B against
      // A, B finds every record on both sides. The searches in turn name the record that is extra
      // or missing.
      EXPECT_EQ(actual.size(), expected.size());
      for (const EventRecord& e : actual) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), e), expected.end())
            << "unexpected" << ::testing::PrintToString(e);
      }
      for (const EventRecord& e : expected) {
        EXPECT_NE(std::find(actual.begin(), actual.end(), e), actual.end())
            << "missing" << ::testing::PrintToString(e);
      }
    }

    // The lines of other programs are still in their items' files.
    for (const auto& [id, snippets] : kept_) {
      // The file is looked up anew each time because a reminder can move to another list, and the
      // foreign lines have to move with it. The search is for exact bytes, line ends included, so
      // a component of several lines must stay in one piece.
      std::optional<fs::path> file = store.fileOf(id);
      ASSERT_TRUE(file) << id;
      std::string text = readText(*file);
      for (const std::string& s : snippets) {
        EXPECT_NE(text.find(s), std::string::npos) << s << " is gone from\n" << text;
      }
    }
  }

  // ---- the folder ----------------------------------------------------------

  Snapshot snapshot() const {
    // Only regular files are recorded, by path relative to the folder, so a directory that comes
    // or goes is not noticed by touching().
    Snapshot out;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (entry.is_regular_file()) {
        out[fs::relative(entry.path(), folder_.path()).string()] = readText(entry.path());
      }
    }
    return out;
  }

  // An item without a file gives an empty string. No path in a snapshot is empty, so touching()
  // then excuses no file.
  std::string relativeFile(const std::string& id) const {
    std::optional<fs::path> file = store_->fileOf(id);
    return file ? fs::relative(*file, folder_.path()).string() : std::string();
  }

  // Runs one store operation on item `id` (empty: a new item, whose
  // identifier `op` returns) and checks that no file but the item's own
  // changed, appeared or went away.
  std::string touching(const std::string& id, const std::function<std::string()>& op) {
    // The old file must be looked up before the operation and the new one after it, since a save
    // can move the item. If it goes from a/x.ics to b/x.ics, both paths are exempt: the first may
    // vanish and the second appear, but nothing else may change.
    Snapshot before = snapshot();
    std::string oldFile = id.empty() ? std::string() : relativeFile(id);
    std::string newId = op();
    std::string newFile = relativeFile(newId);
    Snapshot after = snapshot();
    for (const auto& [path, text] : before) {
      if (path == oldFile || path == newFile) {
        continue;
      }
      auto it = after.find(path);
      EXPECT_TRUE(it != after.end()) << path << " was removed";
      if (it != after.end()) {
        EXPECT_EQ(it->second, text) << path << " was rewritten";
      }
    }
    for (const auto& [path, text] : after) {
      // After a removal the item has no file, so newFile is empty and no new path is accepted at
      // all.
      EXPECT_TRUE(before.contains(path) || path == newFile) << path << " appeared";
    }
    return newId;
  }

  // ---- operations ----------------------------------------------------------

  void createReminder() {
    ReminderRecord r;
    r.title = pick(kTitles);
    r.calendarIdentifier = pick(lists_);
    r.notes = pick(kNotes);
    r.url = pick(kUrls);
    r.priority = uniform(0, 9);
    r.dueDateComponents = randomDue();
    r.alarms = randomAlarms();
    r.completed = chance(10);
    // The record is saved without an identifier, which marks it as new. The store assigns one, and
    // the model files the reminder under it.
    std::string id = touching("", [&] { return store_->saveReminder(r).identifier; });
    ReminderRecord expected = r;
    expected.identifier = id;
    // The store picks this identifier too, so it is read back rather than predicted. What the
    // later comparisons check is that it stays the same through edits and reopening.
    expected.externalIdentifier =
        std::get<ReminderRecord>(*store_->calendarItem(id)).externalIdentifier;
    expected.creationDate = unixTime(now_);
    expected.lastModified = unixTime(now_);
    if (r.completed) {
      expected.completionDate = unixTime(now_);
    }
    reminders_[id] = expected;
    created_.push_back(id);
  }

  void editReminder() {
    const std::string id = pickKey(reminders_);
    // A copy: the model's own entry must keep the old state until after the save, when the two are
    // compared to see whether the reminder was just completed.
    ReminderRecord r = reminders_[id];
    switch (uniform(0, 7)) {
      case 0:
        r.title = pick(kTitles);
        break;
      case 1:
        r.notes = pick(kNotes);
        r.url = pick(kUrls);
        break;
      case 2:
        r.dueDateComponents = randomDue();
        break;
      case 3:
        r.priority = uniform(0, 9);
        break;
      case 4:
        r.alarms = randomAlarms();
        break;
      // Two of the eight cases, so completing and reopening come up twice as often as the other
      // edits.
      case 5:
      case 6:
        r.completed = !r.completed;
        break;
      // The list drawn may be the one it is already in. The save then changes nothing else, yet
      // lastModified is still expected to move to now.
      default:
        r.calendarIdentifier = pick(lists_);
    }
    touching(id, [&] { return store_->saveReminder(r).identifier; });
    // A reminder that was already completed keeps its first date: ticked off at step 3 and
    // retitled at step 9, it stays at now0_ + 180. When reopening, the record handed to the store
    // still carries the old date, and the store has to drop it.
    if (r.completed && !reminders_[id].completed) {
      r.completionDate = unixTime(now_);  // ticked off now
    } else if (!r.completed) {
      r.completionDate.reset();  // reopening drops the date
    }
    r.lastModified = unixTime(now_);
    reminders_[id] = r;
  }

  void removeReminder() {
    const std::string id = pickKey(reminders_);
    touching(id, [&] {
      store_->removeReminder(id);
      return id;
    });
    // The kept lines go as well, because verify() insists on a file for each identifier in kept_.
    // The identifier stays in created_, where pickKey() passes over it.
    reminders_.erase(id);
    kept_.erase(id);
    removed_.insert(id);
  }

  void randomTimes(EventRecord& e) {
    int day = uniform(0, 40);
    e.allDay = chance(25);
    // An all-day event runs from midnight to midnight in New York and has no zone. Its end is the
    // midnight after its last day, so a one-day event is exactly kDay long.
    if (e.allDay) {
      e.startDate = unixTime(kJune1NewYork + day * kDay);
      e.endDate = e.startDate.adding(uniform(1, 3) * kDay);
      e.timeZone.reset();
    } else {
      // Half-hour slots 16 to 44 are 08:00 to 22:00 in New York. With a length of up to three
      // hours, an event can run past midnight, to 01:00 at the latest.
      e.startDate = unixTime(kJune1NewYork + day * kDay + uniform(16, 44) * 1800.0);
      e.endDate = e.startDate.adding(uniform(1, 6) * 1800.0);
      e.timeZone = pick(kZones);
    }
  }

  void createEvent() {
    ModelEvent m;
    EventRecord& e = m.master;
    e.title = pick(kTitles);
    e.calendarIdentifier = pick(calendars_);
    e.notes = pick(kNotes);
    e.url = pick(kUrls);
    e.location = pick(kLocations);
    e.alarms = randomAlarms();
    randomTimes(e);
    if (chance(50)) {
      // The period and the rule text must describe the same series, since the model computes
      // occurrences from period and count while the store works from the rule. A weekly series of
      // 6 reaches 35 days past its start.
      bool daily = chance(50);
      m.period = daily ? kDay : 7 * kDay;
      m.count = daily ? uniform(2, 8) : uniform(2, 6);
      e.recurrenceRules = {std::string(daily ? "FREQ=DAILY" : "FREQ=WEEKLY") +
                           ";COUNT=" + std::to_string(m.count)};
    }
    std::string id =
        touching("", [&] { return store_->saveEvent(e, EventSpan::thisEvent).identifier; });
    e.identifier = id;
    e.externalIdentifier = std::get<EventRecord>(*store_->calendarItem(id)).externalIdentifier;
    e.creationDate = unixTime(now_);
    e.lastModified = unixTime(now_);
    // Set only after the save: the store has to work this flag out from the rules, not copy it
    // from the record it was given.
    e.hasRecurrenceRules = m.period > 0;
    events_[id] = m;
    created_.push_back(id);
  }

  void editEvent() {
    const std::string id = pickKey(events_);
    ModelEvent m = events_[id];
    EventRecord& e = m.master;
    switch (uniform(0, 5)) {
      case 0:
        e.title = pick(kTitles);
        break;
      case 1:
        e.notes = pick(kNotes);
        e.url = pick(kUrls);
        e.location = pick(kLocations);
        break;
      case 2:
        e.alarms = randomAlarms();
        break;
      case 3: {
        // Later or earlier; excluded occurrences move with the series.
        double delta = e.allDay ? uniform(-2, 2) * kDay : uniform(-4, 4) * 1800.0;
        e.startDate = e.startDate.adding(delta);
        e.endDate = e.endDate.adding(delta);
        // With a start moved by 3600, an occurrence excluded at 09:00 is now computed at 10:00.
        // Left at 09:00, the exclusion would match nothing and the model would expect the removed
        // occurrence again.
        std::set<double> moved;
        for (double x : m.excluded) {
          moved.insert(x + delta);
        }
        m.excluded = moved;
        break;
      }
      case 4:
        // Only the zone's name changes. The start and end instants stay as they were, and so does
        // the spacing of the series. An all-day event has no zone to change and is saved as it is.
        if (!e.allDay) {
          e.timeZone = pick(kZones);
        }
        break;
      default:
        e.calendarIdentifier = pick(calendars_);
    }
    touching(id, [&] { return store_->saveEvent(e, EventSpan::thisEvent).identifier; });
    e.lastModified = unixTime(now_);
    events_[id] = m;
  }

  void removeOccurrence() {
    // Collected in order of creation for the same reason as in pickKey(): the random identifiers
    // must not influence the choice.
    std::vector<std::string> series;
    for (const std::string& id : created_) {
      if (events_.contains(id) && events_[id].period > 0) {
        series.push_back(id);
      }
    }
    if (series.empty()) {
      return;
    }
    ModelEvent& m = events_[pick(series)];
    std::vector<EventRecord> left =
        occurrences(m, unixTime(kJune1NewYork - 30 * kDay), unixTime(kJune1NewYork + 150 * kDay));
    // A series with every occurrence removed stays in events_, and calendarItem is still expected
    // to return its master.
    if (left.empty()) {
      return;
    }
    const EventRecord occurrence = pick(left);
    touching(occurrence.identifier, [&] {
      store_->removeEvent(occurrence, EventSpan::thisEvent);
      return occurrence.identifier;
    });
    // Only the exclusion is recorded. The model leaves lastModified alone, so the store is
    // expected not to change it when one occurrence is removed.
    m.excluded.insert(occurrence.startDate.secondsSince1970());
  }

  void removeEvent() {
    const std::string id = pickKey(events_);
    touching(id, [&] {
      // The master is passed, not an occurrence with its occurrenceDate set as in
      // removeOccurrence(). For a series too, this is expected to remove the whole event.
      store_->removeEvent(events_[id].master, EventSpan::thisEvent);
      return id;
    });
    events_.erase(id);
    removed_.insert(id);
  }

  // Another program adds a todo with its own properties and components.
  void foreignTodo() {
    const std::string list = pick(lists_);
    const int n = ++foreignCount_;
    // The seed and a running number keep each uid unique. foreignTouch() counts with the same
    // number, so its lines cannot be confused with one another either.
    const std::string uid =
        "other-" + std::to_string(GetParam()) + "-" + std::to_string(n) + "@example.org";
    // The semicolon inside the quoted parameter is part of its value. A reader that splits there
    // would not write the line back unchanged.
    const std::string appId = "X-OTHER-APP-ID;X-SOURCE=\"a;b\":item-" + std::to_string(n) + "\r\n";
    const std::string inner = "BEGIN:X-OTHER-EXTENSION\r\nX-DATA:payload " + std::to_string(n) +
                              "\r\nEND:X-OTHER-EXTENSION\r\n";
    const std::string outer =
        "BEGIN:X-OTHER-TOP\r\nX-DATA:top " + std::to_string(n) + "\r\nEND:X-OTHER-TOP\r\n";
    // The expected record is built by hand instead of being read from the store, so this also
    // checks how the store reads a file it did not write.
    ReminderRecord r;
    r.externalIdentifier = uid;
    r.title = "Other program's todo " + std::to_string(n);
    r.calendarIdentifier = list;
    r.notes = "From elsewhere\nsecond line";
    r.priority = uniform(1, 9);
    r.dueDateComponents = DueDateComponents();
    r.dueDateComponents->year = 2025;
    r.dueDateComponents->month = 7;
    r.dueDateComponents->day = uniform(1, 28);
    r.creationDate = unixTime(1748736000);  // 2025-06-01 00:00 UTC
    r.lastModified = unixTime(1748736000);
    writeText(folder_.path() / list / (uid + ".ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n"
              "X-WR-RELCALID:other-calendar\r\nBEGIN:VTODO\r\nUID:" +
                  uid +
                  "\r\nDTSTAMP:20250601T000000Z\r\nCREATED:20250601T000000Z\r\n"
                  "LAST-MODIFIED:20250601T000000Z\r\nSUMMARY:" +
                  r.title +
                  "\r\nDESCRIPTION:From elsewhere\\nsecond line\r\n"
                  "PRIORITY:" +
                  std::to_string(r.priority) + "\r\nDUE;VALUE=DATE:202507" +
                  (r.dueDateComponents->day < 10 ? "0" : "") +
                  std::to_string(r.dueDateComponents->day) + "\r\n" + appId +
                  "X-OTHER-TAGS:a,b\r\n" + inner + "END:VTODO\r\n" + outer + "END:VCALENDAR\r\n");
    // A query sees it: queries bring the index up to date.
    std::string id;
    for (const ReminderRecord& x : store_->incompleteReminders(std::nullopt, std::vector{list})) {
      if (x.externalIdentifier == uid) {
        id = x.identifier;
      }
    }
    ASSERT_FALSE(id.empty()) << "the other program's todo is not seen";
    r.identifier = id;
    reminders_[id] = r;
    created_.push_back(id);
    kept_[id] = {"PRODID:-//Other Program//EN\r\n",
                 "X-WR-RELCALID:other-calendar\r\n",
                 appId,
                 "X-OTHER-TAGS:a,b\r\n",
                 inner,
                 outer};
  }

  // Another program adds a property of its own to one of our reminders.
  void foreignTouch() {
    // Any reminder can be drawn, including one that came from foreignTodo() and already has kept
    // lines. The new line is then added to those.
    const std::string id = pickKey(reminders_);
    fs::path file = *store_->fileOf(id);
    std::string text = readText(file);
    size_t end = text.rfind("END:VTODO\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string line = "X-OTHER-SEEN;X-BY=phone:" + std::to_string(++foreignCount_) + "\r\n";
    text.insert(end, line);
    writeText(file, text);
    kept_[id].push_back(line);
    // The store reads the rewritten file; the record is unchanged.
    std::optional<CalendarItem> item = store_->calendarItem(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(std::get<ReminderRecord>(*item), reminders_[id]);
  }

  void run(int steps) {
    for (const char* title : {"Todos", "Work", "Einkäufe"}) {
      CalendarInfo list;
      list.title = title;
      list.entityType = EntityType::reminder;
      list.sourceIdentifier = "local";
      lists_.push_back(store_->saveCalendar(list).identifier);
    }
    // The store must already offer a default event calendar here, as the result is used without a
    // check.
    calendars_.push_back(store_->defaultCalendarForNewEvents()->identifier);
    CalendarInfo second;
    second.title = "Family";
    second.entityType = EntityType::event;
    second.sourceIdentifier = "local";
    calendars_.push_back(store_->saveCalendar(second).identifier);

    for (step_ = 0; step_ < steps; ++step_) {
      // The clock is set before the operation and moves one minute per step, so each step has its
      // own timestamp: step 7 is now0_ + 420.
      now_ = now0_ + step_ * 60.0;
      int roll = uniform(1, 100);
      SCOPED_TRACE("step " + std::to_string(step_) + ", roll " + std::to_string(roll));
      // The limits add up: 20 in 100 create a reminder, 20 edit one, 5 remove one, 12 create an
      // event, 15 edit one, 8 remove an occurrence, 4 remove an event, and 8 each go to the two
      // foreign operations. The tests for empty maps must come before the branches that pick from
      // them, as pickKey() needs an entry.
      if (roll <= 20 || reminders_.empty()) {
        createReminder();
      } else if (roll <= 40) {
        editReminder();
      } else if (roll <= 45) {
        removeReminder();
      } else if (roll <= 57 || events_.empty()) {
        createEvent();
      } else if (roll <= 72) {
        editEvent();
      } else if (roll <= 80) {
        removeOccurrence();
      } else if (roll <= 84) {
        removeEvent();
      } else if (roll <= 92) {
        foreignTodo();
      } else {
        foreignTouch();
      }
      // The walk stops at the first failing step. Once store and model differ, later steps would
      // only report the same difference again.
      if (::testing::Test::HasFailure()) {
        return;
      }
      if (step_ % 5 == 4) {
        verify(*store_);
      }
      // True at steps 24, 49, 74 and so on, where the check above has just run too. The running
      // store is thus compared first, and a failure of the new one alone points to what is read
      // back from the files.
      if (step_ % 25 == 24) {
        // A new store on the same folder reads back exactly the same, and
        // the walk goes on with it.
        std::unique_ptr<VdirCalendarStore> fresh = open();
        verify(*fresh);
        store_ = std::move(fresh);
      }
      if (::testing::Test::HasFailure()) {
        return;
      }
    }
    // With 150 steps, step 149 has just been verified. This call matters for step counts that are
    // not a multiple of five.
    verify(*store_);
  }

  // Members are destroyed in reverse order, so store_ goes before the clock it reads and the
  // folder it works in. Keep store_ below folder_ and now_.
  TempFolder folder_;
  std::mt19937 rng_;
  const double now0_ = 1749000000;  // 2025-06-04 01:20 UTC
  std::atomic<double> now_{now0_};
  int step_ = 0;
  int foreignCount_ = 0;
  std::unique_ptr<VdirCalendarStore> store_;
  std::vector<std::string> lists_;
  std::vector<std::string> calendars_;
  std::map<std::string, ReminderRecord> reminders_;
  std::map<std::string, ModelEvent> events_;
  // Identifiers of removed reminders and events, which the store must no longer know.
  std::set<std::string> removed_;
  std::vector<std::string> created_;  // every item's identifier, in order of creation
  std::map<std::string, std::vector<std::string>> kept_;  // id -> lines that must stay
};

TEST_P(VdirCalendarStoreModelTest, StoreMatchesTheModelAndLosesNothing) {
  // Enough steps for the store to be reopened six times.
  run(150);
}

// Seed 115 found alarms coming back reordered after an edit kept one of them.
INSTANTIATE_TEST_SUITE_P(Seeds, VdirCalendarStoreModelTest, ::testing::Values(1u, 2u, 3u, 115u));

}  // namespace
}  // namespace pavisk
