// The item routes: the list of reminders, todos, tasks and events, and the
// dashboard's creation, edit and deletion of one item through the engine.

#include <algorithm>
#include <set>
#include <tuple>

#include "model/item_store_error.hpp"
#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

// Builds the dashboard's item list and carries out changes to single items. The list is gathered
// as pointers to reminders, completed items and events, narrowed by kind and source, converted to
// API records in one batch, then narrowed by tag, freed of duplicates and sorted. Creating,
// editing and deleting decode the request first and then hand the work to the engine through
// onEngine. Dates in the query that are missing or don't parse count as absent, so the list falls
// back to its default range.
std::optional<Date> queryDate(const DashboardAPI::Query& query, const std::string& name) {
  const auto value = dashboard::queryText(query, name);
  return value ? parseIsoDate(*value) : std::nullopt;
}

// Earlier key first, keyed before unkeyed, unkeyed by title; equal keys are
// left to the stable sort.
bool listedBefore(const APIItem& a, const APIItem& b) {
  // The sort key is the start, or the due date for an item without a start.
  const std::optional<Date> ka = a.start ? a.start : a.due;
  const std::optional<Date> kb = b.start ? b.start : b.due;
  if (ka && kb)
    return *ka < *kb;
  if (ka || kb)
    return ka.has_value();
  return a.title < b.title;
}

}  // namespace

std::vector<APIItem> DashboardAPI::itemList(const Query& query) const {
  const Date now = clock_->now();
  const Date today = calendar_.startOfDay(now);
  std::optional<ItemKind> kind;
  if (const auto word = dashboard::queryText(query, "kind"))
    kind = itemKindFromRawValue(*word);

  // What is listed points into the store's shared lists and the completed
  // items read.
  ItemStore::SharedItems open;
  std::vector<PavItem> completed;
  ItemStore::SharedItems events;
  std::vector<const PavItem*> listed;
  // An absent kind differs from event, so without a kind both this branch and the event branch
  // run.
  if (kind != ItemKind::event) {
    open = items_->sharedOpenReminders();
    for (const PavItem& item : *open)
      listed.push_back(&item);
    if (dashboard::queryText(query, "completed") == "1" && hooks_.completed) {
      // Completed items go back 30 days. The vector must be filled before addresses are taken from
      // it and not touched afterwards, or the pointers in listed would dangle.
      completed = hooks_.completed(calendar_.addingDays(today, -30).value_or(today));
      for (const PavItem& item : completed)
        listed.push_back(&item);
    }
  }
  if (!kind || *kind == ItemKind::event) {
    const Date from = queryDate(query, "from").value_or(today);
    // Without a readable end the range is seven days from its start, so giving only "from" moves
    // the whole week.
    const Date to = queryDate(query, "to").value_or(calendar_.addingDays(from, 7).value_or(from));
    events = items_->sharedEvents(from, to);
    for (const PavItem* item : ItemStore::eventsInRange(*events, from, to))
      listed.push_back(item);
  }
  // The reminder lists can hold several kinds, so choosing the branch above is not enough to
  // narrow to one.
  if (kind)
    std::erase_if(listed, [&](const PavItem* item) { return item->kind != *kind; });
  if (const auto source = dashboard::queryText(query, "source"); source && !source->empty())
    std::erase_if(listed, [&](const PavItem* item) { return item->listID != *source; });

  // The tags and picture keys of all of them in two reads, not two per item.
  std::vector<APIItem> records = apiItems(listed, itemExtras(listed), now);

  if (const auto tag = dashboard::queryText(query, "tag"); tag && !tag->empty()) {
    // Only the requested tag is lowercased; the match is exact and counts on the records' tags
    // being lowercase already.
    const std::string wanted = text::lowercased(*tag);
    std::erase_if(records, [&](const APIItem& item) {
      return std::find(item.tags.begin(), item.tags.end(), wanted) == item.tags.end();
    });
  }

  // Occurrences of a repeating event can share an id, so the start is part of the key and each one
  // is kept. An open and a completed record with the same id and start are both kept as well. No
  // start counts as 0.
  std::set<std::tuple<std::string, double, bool>> seen;
  std::vector<APIItem> kept;
  for (APIItem& record : records) {
    const double start = record.start ? record.start->secondsSince1970() : 0;
    if (seen.emplace(record.id, start, record.completed).second)
      kept.push_back(std::move(record));
  }
  // Records with equal keys stay in the order gathered: open, completed, then events.
  std::stable_sort(kept.begin(), kept.end(), listedBefore);
  return kept;
}

DashboardAPI::Response DashboardAPI::createItem(const std::string& body) const {
  // The body is decoded and turned into a capture before the engine's turn, so a rejected body
  // never reaches the engine.
  const ResolvedCapture capture = captureOf(decodeBody<APIItemWrite>(body));
  const PavItem created = onEngine([&] { return engine_->createDashboardItem(capture); });
  return json(toJson(api(created, clock_->now())), 201);
}

DashboardAPI::Response DashboardAPI::patch(const std::string& id, const std::string& body) const {
  const auto change = decodeBody<APIItemPatch>(body);
  if (change.edit) {
    // A full edit can't be mixed with the single-field changes. Even an empty "when" or "snooze"
    // counts as present here, unlike below.
    if (change.completed || change.when || change.snooze || change.title)
      throw ItemStoreError::unsupported("Send a single edit operation.");
    validateItemWrite(*change.edit);
    const PavItem edited = onEngine([&] {
      return engine_->editDashboardItem(id, change.occurrenceStart, *change.edit, change.base);
    });
    return json(toJson(api(edited, clock_->now())));
  }

  const Date now = clock_->now();
  // The changes run in a fixed order, each in its own engine turn, and the last result is the one
  // answered. If a later one throws, nothing here takes back the earlier ones.
  std::optional<PavItem> result;
  if (change.completed)
    result = onEngine([&] { return engine_->setCompleted(id, *change.completed); });
  // One occurrence of an event is moved or renamed when the patch names it.
  if (change.when && !change.when->empty())
    result =
        onEngine([&] { return engine_->reschedule(id, *change.when, change.occurrenceStart); });
  if (change.snooze && !change.snooze->empty())
    result = onEngine([&] { return engine_->snoozeItem(id, *change.snooze); });
  if (change.title)
    result = onEngine([&] { return engine_->retitle(id, *change.title, change.occurrenceStart); });
  // Empty "when" and "snooze" texts were skipped, so a patch holding only those ends here.
  if (!result)
    return dashboard::errorAnswer(400, "Nothing to change.");
  return json(toJson(api(*result, now)));
}

DashboardAPI::Response DashboardAPI::deleteItem(const std::string& id,
                                                const std::string& body) const {
  std::optional<Date> occurrenceStart;
  // The body is optional: an empty one is not decoded and names no occurrence.
  if (!body.empty())
    occurrenceStart = decodeBody<APIDelete>(body).occurrenceStart;
  const auto deletion = onEngine([&] { return engine_->deleteDashboardItem(id, occurrenceStart); });
  return json(toJson(APIDeleted{deletion.title, deletion.undoID}));
}

}  // namespace pavisk
