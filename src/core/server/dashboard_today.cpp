// The dashboard's home page: the greeting, the day's counters, the overdue
// items, the timeline, the items due today without a time, the next event
// and the health block.

#include <algorithm>
#include <exception>
#include <map>
#include <string>

#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

bool byWhen(const PavItem* a, const PavItem* b) {
  return Engine::byWhen(*a, *b);
}

}  // namespace

APIToday DashboardAPI::today() const {
  const Date now = clock_->now();
  const Date todayStart = calendar_.startOfDay(now);
  const Date tomorrowStart = calendar_.addingDays(todayStart, 1).value_or(todayStart);
  const Date weekAhead = calendar_.addingDays(now, 7).value_or(now);

  const std::vector<PavItem> open = items_->incompleteReminders(std::nullopt);
  // The week's events, and today's among them: both ranges begin at the start
  // of today, and an event is in a range when it overlaps it, so today's are
  // exactly the week's that start before tomorrow, in the same order. One
  // read of the store instead of two.
  const std::vector<PavItem> weekEvents = items_->events(todayStart, weekAhead);
  std::vector<PavItem> separateToday;
  std::vector<const PavItem*> todaysEvents;
  if (tomorrowStart <= weekAhead) {
    for (const PavItem& event : weekEvents)
      if (event.start && *event.start < tomorrowStart)
        todaysEvents.push_back(&event);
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

  std::vector<const PavItem*> timeline = todaysEvents;
  for (const PavItem* item : dueToday)
    if (item->dueHasTime)
      timeline.push_back(item);
  std::stable_sort(timeline.begin(), timeline.end(), byWhen);

  const PavItem* nextEvent = nullptr;
  for (const PavItem& event : weekEvents) {
    const std::optional<Date> until = event.end ? event.end : event.start;
    if (!event.allDay && until && *until > now) {
      nextEvent = &event;
      break;
    }
  }

  const int hour = calendar_.components(now).hour;
  const std::vector<PavItem> done =
      hooks_.completed ? hooks_.completed(todayStart) : std::vector<PavItem>{};
  const auto eventsLeft = std::count_if(todaysEvents.begin(), todaysEvents.end(),
                                        [&](const PavItem* e) { return e->end && *e->end > now; });
  const std::int64_t bookmarksThisWeek =
      store_->bookmarkCount(calendar_.addingDays(now, -7).value_or(now));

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
  page.health = health(todayStart);
  page.glance.open = static_cast<std::int64_t>(open.size());
  page.glance.due = static_cast<std::int64_t>(dueToday.size());
  page.glance.overdue = static_cast<std::int64_t>(overdue.size());
  page.glance.events = eventsLeft;
  page.glance.bookmarksThisWeek = bookmarksThisWeek;
  page.glance.doneToday = static_cast<std::int64_t>(done.size());
  return page;
}

}  // namespace pavisk
