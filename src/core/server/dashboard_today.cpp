// The dashboard's home page: the greeting, the day's counters, the overdue
// items, the timeline, the items due today without a time, the next event
// and the health block. Its text is kept between requests (today_cache.hpp)
// and made again once anything it was made from has changed.

#include <algorithm>
#include <exception>
#include <map>
#include <string>

#include "core/health/health_import.hpp"
#include "core/server/dashboard_internal.hpp"
#include "core/server/today_cache.hpp"
#include "core/store/app_store.hpp"
#include "support/json_writer.hpp"
#include "core/sync/item_store.hpp"
#include "support/civil_days.hpp"

namespace pavisk {

namespace {

bool byWhen(const PavItem* a, const PavItem* b) {
  return Engine::byWhen(*a, *b);
}

// The latest of a few instants t at which addingDays(t, days) has not yet
// passed `target`: then it has not at any earlier instant either, as adding
// days never goes back in time. Around a change of clocks the plain day
// lengths may miss, hence the hour or two earlier tries. The distant past
// when none fits.
Date lastInstantNotPast(const Calendar& calendar, Date target, std::int64_t days) {
  Date best = Date::distantPast();
  const auto consider = [&](Date t) {
    if (calendar.addingDays(t, days).value_or(t) <= target && best < t)
      best = t;
  };
  if (const auto back = calendar.addingDays(target, -days))
    consider(*back);
  const Date plain = target.adding(-static_cast<double>(days) * kSecondsPerDay);
  for (double earlier : {0.0, 3600.0, 7200.0})
    consider(plain.adding(-earlier));
  return best;
}

// The text that opens the page: "{" and the "date" member.
std::string datePrefix(Date now) {
  std::string out;
  JsonWriter writer(out);
  writer.beginObject();
  writer.key("date");
  writer.string(isoDateText(now));
  return out;
}

}  // namespace

std::string DashboardAPI::todayText() const {
  const Date now = clock_->now();
  HealthFileState healthFile = HealthFileState::read(healthFile_);
  // The import writes what the file holds into the database; once done for
  // a state of the file it is done again only when the file or the database
  // changed, so that an unchanged page is not made new by its own import.
  Database::ChangeStamp database = store_->database().changeStamp();
  if (!todayCache_->imported(healthFile, database)) {
    HealthImport::refresh(*store_, healthFile_, calendar_);
    database = store_->database().changeStamp();
    todayCache_->markImported(healthFile, database);
  }
  // Read before the page is made: a change made after these readings makes
  // the next readings differ, so a kept page is never older than its key.
  TodayCache::Key key{items_->changeCount(), database, std::move(healthFile),
                      calendar_.startOfDay(now), calendar_.components(now).hour};
  std::string prefix = datePrefix(now);
  if (const auto rest = todayCache_->find(key, now))
    return prefix + *rest;

  Date until;
  std::string text = apiText(todayAt(now, false, &until));
  if (text.starts_with(prefix))
    todayCache_->keep(std::move(key), now, until,
                      std::make_shared<const std::string>(text.substr(prefix.size())));
  return text;
}

APIToday DashboardAPI::todayAt(Date now, bool importHealth, Date* validUntil) const {
  // The first instant after `now` at which a part of the page turns over.
  Date until = now.adding(kSecondsPerDay);
  const auto turnsAt = [&](Date instant) {
    if (instant < until)
      until = instant;
  };
  const Date todayStart = calendar_.startOfDay(now);
  const Date tomorrowStart = calendar_.addingDays(todayStart, 1).value_or(todayStart);
  const Date weekAhead = calendar_.addingDays(now, 7).value_or(now);

  // The store's own lists, shared rather than copied.
  const ItemStore::SharedItems openList = items_->sharedOpenReminders();
  const std::vector<PavItem>& open = *openList;
  // The week's events, and today's among them: both ranges begin at the start
  // of today, and an event is in a range when it overlaps it, so today's are
  // exactly the week's that start before tomorrow, in the same order. One
  // read of the store instead of two.
  const ItemStore::SharedItems weekList = items_->sharedEvents(todayStart, weekAhead);
  const std::vector<const PavItem*> weekEvents =
      ItemStore::eventsInRange(*weekList, todayStart, weekAhead);
  std::vector<PavItem> separateToday;
  std::vector<const PavItem*> todaysEvents;
  if (tomorrowStart <= weekAhead) {
    for (const PavItem* event : weekEvents)
      if (event->start && *event->start < tomorrowStart)
        todaysEvents.push_back(event);
  } else {
    separateToday = items_->events(todayStart, tomorrowStart);
    for (const PavItem& event : separateToday)
      todaysEvents.push_back(&event);
  }

  std::vector<const PavItem*> overdue;
  std::vector<const PavItem*> dueToday;
  for (const PavItem& item : open) {
    if (item.isOverdue(now, calendar_))
      overdue.push_back(&item);
    else if (item.due && *item.due < tomorrowStart)
      dueToday.push_back(&item);
  }
  std::stable_sort(overdue.begin(), overdue.end(), byWhen);
  // An open item with a time falls overdue once that time has passed.
  for (const PavItem& item : open)
    if (item.dueHasTime && item.due && !(*item.due < now))
      turnsAt(*item.due);

  std::vector<const PavItem*> timeline = todaysEvents;
  for (const PavItem* item : dueToday)
    if (item->dueHasTime)
      timeline.push_back(item);
  std::stable_sort(timeline.begin(), timeline.end(), byWhen);

  const PavItem* nextEvent = nullptr;
  for (const PavItem* event : weekEvents) {
    const std::optional<Date> over = event->end ? event->end : event->start;
    if (!event->allDay && over && *over > now) {
      // Until it is over it stays the next event (and left today).
      turnsAt(*over);
      if (!nextEvent)
        nextEvent = event;
    }
  }
  for (const PavItem* event : todaysEvents)
    if (event->end && *event->end > now)
      turnsAt(*event->end);
  // Events that begin later come into the week at their end, after every
  // event in it: they matter only while there is no next event, and then
  // the first of them to come in turns the page over.
  if (!nextEvent && validUntil) {
    const Date horizon = calendar_.addingDays(until, 7).value_or(until);
    if (weekAhead < horizon)
      for (const PavItem& event : items_->events(weekAhead, horizon)) {
        if (event.allDay)
          continue;
        if (!event.start)
          turnsAt(now);
        else if (!(*event.start < weekAhead))
          turnsAt(lastInstantNotPast(calendar_, *event.start, 7));
      }
  }

  const int hour = calendar_.components(now).hour;
  const std::vector<PavItem> done =
      hooks_.completed ? hooks_.completed(todayStart) : std::vector<PavItem>{};
  const auto eventsLeft = std::count_if(todaysEvents.begin(), todaysEvents.end(),
                                        [&](const PavItem* e) { return e->end && *e->end > now; });
  const Date weekBack = calendar_.addingDays(now, -7).value_or(now);
  const std::int64_t bookmarksThisWeek = store_->bookmarkCount(weekBack);
  // The count drops when its earliest bookmark leaves the week.
  if (validUntil && bookmarksThisWeek > 0) {
    if (const auto earliest = store_->earliestBookmarkSince(weekBack))
      turnsAt(lastInstantNotPast(calendar_, *earliest, -7));
    else
      turnsAt(now);
  }

  std::vector<const PavItem*> anytime;
  for (const PavItem* item : dueToday)
    if (!item->dueHasTime)
      anytime.push_back(item);
  std::vector<const PavItem*> listed;
  listed.reserve(overdue.size() + timeline.size() + anytime.size() + 1);
  listed.insert(listed.end(), overdue.begin(), overdue.end());
  listed.insert(listed.end(), timeline.begin(), timeline.end());
  listed.insert(listed.end(), anytime.begin(), anytime.end());
  if (nextEvent)
    listed.push_back(nextEvent);
  const ItemExtras extras = itemExtras(listed);

  APIToday page;
  page.date = now;
  page.overdue = apiItems(overdue, extras, now);
  page.timeline = apiItems(timeline, extras, now);
  page.anytime = apiItems(anytime, extras, now);
  if (nextEvent)
    page.nextEvent = api(*nextEvent, extras, now);
  page.greeting = hour < 12 ? "Good morning" : hour < 17 ? "Good afternoon" : "Good evening";
  page.health = health(todayStart, importHealth);
  page.glance.open = static_cast<std::int64_t>(open.size());
  page.glance.due = static_cast<std::int64_t>(dueToday.size());
  page.glance.overdue = static_cast<std::int64_t>(overdue.size());
  page.glance.events = eventsLeft;
  page.glance.bookmarksThisWeek = bookmarksThisWeek;
  page.glance.doneToday = static_cast<std::int64_t>(done.size());
  if (validUntil)
    *validUntil = until;
  return page;
}

}  // namespace pavisk
