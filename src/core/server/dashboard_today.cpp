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

APIToday DashboardAPI::today() const {
  const Date now = clock_->now();
  const Date todayStart = calendar_.startOfDay(now);
  const Date tomorrowStart = calendar_.addingDays(todayStart, 1).value_or(todayStart);

  const std::vector<PavItem> open = items_->incompleteReminders(std::nullopt);
  const std::vector<PavItem> todaysEvents = items_->events(todayStart, tomorrowStart);

  std::vector<PavItem> overdue;
  std::vector<PavItem> dueToday;
  for (const PavItem& item : open) {
    if (item.isOverdue(now, calendar_))
      overdue.push_back(item);
    else if (item.due && *item.due < tomorrowStart)
      dueToday.push_back(item);
  }
  std::stable_sort(overdue.begin(), overdue.end(), Engine::byWhen);

  std::vector<PavItem> timeline = todaysEvents;
  for (const PavItem& item : dueToday)
    if (item.dueHasTime)
      timeline.push_back(item);
  std::stable_sort(timeline.begin(), timeline.end(), Engine::byWhen);

  const Date weekAhead = calendar_.addingDays(now, 7).value_or(now);
  std::optional<PavItem> nextEvent;
  for (const PavItem& event : items_->events(todayStart, weekAhead)) {
    const std::optional<Date> until = event.end ? event.end : event.start;
    if (!event.allDay && until && *until > now) {
      nextEvent = event;
      break;
    }
  }

  const int hour = calendar_.components(now).hour;
  const std::vector<PavItem> done =
      hooks_.completed ? hooks_.completed(todayStart) : std::vector<PavItem>{};
  const auto eventsLeft = std::count_if(todaysEvents.begin(), todaysEvents.end(),
                                        [&](const PavItem& e) { return e.end && *e.end > now; });
  const std::int64_t bookmarksThisWeek =
      store_->bookmarkCount(calendar_.addingDays(now, -7).value_or(now));

  // Every item's tags in one read instead of one read per item; a failed
  // read counts as no tags, as for a single item.
  std::map<std::string, std::vector<std::string>> tagsByItem;
  try {
    tagsByItem = store_->allItemTags();
  } catch (const std::exception&) {
  }
  const std::vector<std::string> noTags;
  const auto record = [&](const PavItem& item) {
    const auto found = tagsByItem.find(item.id);
    return api(item, found == tagsByItem.end() ? noTags : found->second, now);
  };

  APIToday page;
  page.date = now;
  page.overdue.reserve(overdue.size());
  for (const PavItem& item : overdue)
    page.overdue.push_back(record(item));
  page.timeline.reserve(timeline.size());
  for (const PavItem& item : timeline)
    page.timeline.push_back(record(item));
  for (const PavItem& item : dueToday)
    if (!item.dueHasTime)
      page.anytime.push_back(record(item));
  if (nextEvent)
    page.nextEvent = record(*nextEvent);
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
