// The view data, its debounced refresh, link previews and note summaries.

#include <algorithm>
#include <future>
#include <map>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/completion_days.hpp"
#include "core/bookmarks/link_metadata_fetcher.hpp"
#include "core/bookmarks/link_summarizer.hpp"
#include "core/notes/note_summarizer.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {
namespace {

// Runs `work`; a failure gives an empty list and is logged on the sync log
// once for each of `operations`, the lists the reading stands for.
template <typename List>
List viewListLoaded(const std::vector<std::string>& operations, const std::function<List()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    for (const std::string& operation : operations)
      AppLog::record(operation, AppLog::sync(), error);
    return {};
  }
}

// Runs `work` on a thread of its own (see viewListLoaded).
template <typename List>
std::future<List> loadViewList(std::vector<std::string> operations, std::function<List()> work) {
  return std::async(std::launch::async, [operations = std::move(operations), work] {
    return viewListLoaded(operations, work);
  });
}

// Copies of the items, ordered by `before` (stably), for a view. Sorted as
// pointers first: the items are large to move.
template <typename Before>
std::vector<PavItem> viewItemsSorted(std::vector<const PavItem*> kept, Before before) {
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const PavItem* a, const PavItem* b) { return before(*a, *b); });
  std::vector<PavItem> items;
  items.reserve(kept.size());
  for (const PavItem* item : kept)
    items.push_back(*item);
  return items;
}

// Copies of the items of a shared list that `keep` keeps, in the list's
// order, for a view; none of a list that could not be read.
template <typename Keep>
std::vector<PavItem> viewItemsOf(const ItemStore::SharedItems& list, Keep keep) {
  std::vector<PavItem> items;
  if (!list)
    return items;
  for (const PavItem& item : *list) {
    if (keep(item))
      items.push_back(item);
  }
  return items;
}

}  // namespace

void AppModel::refresh() {
  const std::uint64_t number = ++refreshesStarted_;
  const Date now = this->now();
  const Calendar& calendar = env_.calendar;
  const Date today = calendar.startOfDay(now);
  const Date tomorrow = calendar.addingDays(today, 1).value_or(today.adding(86400));
  const Date horizon = calendar.addingDays(today, 14).value_or(today.adding(14 * 86400));
  const Date weekStart = calendar.addingDays(today, -7).value_or(today.adding(-7 * 86400));
  EventKitStore* items = items_.get();

  // The store's own lists, shared: the open reminders (those due by
  // tomorrow among them) and the fortnight's events (today's among them). A
  // reading that fails is missing for each list taken from it.
  auto openLoad = loadViewList<ItemStore::SharedItems>(
      {"load due reminders", "load open reminders"}, [=] { return items->sharedOpenReminders(); });
  auto upcomingLoad =
      loadViewList<ItemStore::SharedItems>({"load today's events", "load upcoming events"},
                                           [=] { return items->sharedEvents(today, horizon); });
  auto countLoad = std::async(std::launch::async, [=]() -> std::size_t {
    try {
      return items->completedCount(today);
    } catch (const std::exception&) {
      return 0;
    }
  });
  auto completedLoad = loadViewList<std::vector<PavItem>>(
      {"load completed reminders"}, [=] { return items->completedReminders(weekStart, 50); });
  // Every day with a completion back to the first gap: the completed list
  // above is cut at 50 items and a week, which a longer streak outgrows.
  auto daysLoad = std::async(std::launch::async, [=]() -> std::vector<Date> {
    try {
      return completionDaysBackToGap(
          [items](Date since, Date until) { return items->completionDates(since, until); }, now,
          calendar);
    } catch (const std::exception& error) {
      AppLog::record("load completion days", AppLog::sync(), error);
      return {};
    }
  });

  const ItemStore::SharedItems openList = await(std::move(openLoad));
  const ItemStore::SharedItems eventList = await(std::move(upcomingLoad));
  auto count = await(std::move(countLoad));
  auto done = await(std::move(completedLoad));
  auto days = await(std::move(daysLoad));

  // A refresh that began before the one whose lists are shown brings older
  // data: it is dropped rather than put back over newer lists.
  if (number < lastAppliedRefresh_) {
    AppLog::sync().debug("an older refresh finished late; its results were dropped");
    return;
  }
  lastAppliedRefresh_ = number;

  events = viewItemsOf(eventList, [&](const PavItem& event) {
    return ItemStore::eventOverlaps(event, today, tomorrow);
  });
  openItems = ItemList(openList);
  upcomingEvents = viewItemsOf(eventList, [&](const PavItem& event) {
    return ItemStore::eventOverlaps(event, today, horizon) &&
           event.end.value_or(Date::distantFuture()) > now;
  });

  // Undated; and those due by tomorrow, overdue or due today.
  std::vector<const PavItem*> undatedItems, late, dueNow;
  if (openList) {
    for (const PavItem& item : *openList) {
      if (!item.due)
        undatedItems.push_back(&item);
      else if (ItemStore::dueBefore(item, tomorrow))
        (item.isOverdue(now, calendar) ? late : dueNow).push_back(&item);
    }
  }
  undated = viewItemsSorted(std::move(undatedItems), [](const PavItem& a, const PavItem& b) {
    const int ka = a.kind == ItemKind::task ? 1 : 0;
    const int kb = b.kind == ItemKind::task ? 1 : 0;
    if (ka != kb)
      return ka < kb;
    return a.lastModified.value_or(Date::distantPast()) >
           b.lastModified.value_or(Date::distantPast());
  });
  const auto byDue = [now](const PavItem& a, const PavItem& b) {
    return a.due.value_or(now) < b.due.value_or(now);
  };
  overdue = viewItemsSorted(std::move(late), byDue);
  dueToday = viewItemsSorted(std::move(dueNow), byDue);

  try {
    // Seven calendar days back, at the same time of day: a week across a
    // change of clocks is an hour longer or shorter than 7 days of 86400 s.
    const Date weekAgo = calendar.addingDays(now, -7).value_or(now.adding(-7 * 86400.0));
    bookmarksThisWeek = store_->bookmarkCount(weekAgo);
  } catch (const std::exception& error) {
    AppLog::record("count recent bookmarks", AppLog::sync(), error);
    bookmarksThisWeek = 0;
  }
  try {
    bookmarks = store_->bookmarks(std::nullopt, std::nullopt, 30);
  } catch (const std::exception& error) {
    AppLog::record("load bookmarks", AppLog::sync(), error);
    bookmarks = {};
  }
  try {
    notes = store_->notes(std::nullopt, 30);
  } catch (const std::exception& error) {
    AppLog::record("load notes", AppLog::sync(), error);
    notes = {};
  }
  completedToday = static_cast<std::int64_t>(count);
  completed = std::move(done);
  completionDays = std::move(days);
  lastRefresh = now;
  alertSettings = AlertSettings::load(*store_);
  sources = items_->allSources();

  checkPermissions();

  if (!previewsFilled) {
    previewsFilled = true;
    std::weak_ptr<AppModel> weak = weak_from_this();
    loop_.post([weak] {
      if (auto model = weak.lock())
        model->fillPreviews();
    });
  }
}

void AppModel::scheduleRefresh(std::optional<LiveScope> scope) {
  if (!scope)
    pendingEverything_ = true;
  else
    pendingScopes_.insert(*scope);
  const std::uint64_t generation = ++refreshGeneration_;
  after(kDebounce, [generation](AppModel& model) {
    // A newer notice restarted the wait.
    if (generation != model.refreshGeneration_)
      return;
    model.refresh();
    model.syncAndPlan();
    const bool everything = model.pendingEverything_;
    const std::set<LiveScope> scopes = model.pendingScopes_;
    model.pendingEverything_ = false;
    model.pendingScopes_.clear();
    if (model.server_) {
      if (everything) {
        model.server_->broadcast(std::nullopt);
      } else {
        for (LiveScope s : scopes)
          model.server_->broadcast(s);
      }
    }
    if (model.summarizeNotes() && model.server_)
      model.server_->broadcast(LiveScope::notes);
  });
}

bool AppModel::summarizeNotes() {
  if (!intelligenceAvailable())
    return false;
  std::vector<InboxNote> waiting;
  try {
    waiting = store_->notesNeedingSummary(static_cast<int>(NoteSummarizer::minLength), 10);
  } catch (const std::exception& error) {
    AppLog::record("load notes for summaries", AppLog::sync(), error);
    return false;
  }
  NoteSummarizer summarizer(env_.model);
  bool any = false;
  for (const InboxNote& note : waiting) {
    auto summary = await(std::async(std::launch::async, [&summarizer, note] {
      return summarizer.summarize(note.title, note.text);
    }));
    try {
      const bool wrote = store_->updateNoteSummary(note.id, note.text, summary, now());
      any = any || (wrote && summary);
    } catch (const std::exception& error) {
      AppLog::record("save note summary", AppLog::sync(), error);
    }
  }
  if (any) {
    try {
      notes = store_->notes(std::nullopt, 30);
    } catch (const std::exception& error) {
      AppLog::record("reload notes", AppLog::sync(), error);
    }
  }
  return any;
}

void AppModel::fillPreviews() {
  if (summarizeNotes() && server_)
    server_->broadcast(LiveScope::notes);

  auto reloadBookmarks = [this] {
    try {
      bookmarks = store_->bookmarks(std::nullopt, std::nullopt, 30);
    } catch (const std::exception& error) {
      AppLog::record("reload bookmarks", AppLog::sync(), error);
    }
  };

  try {
    const auto waiting = store_->bookmarksNeedingPreview(30);
    LinkMetadataFetcher fetcher(env_.pages);
    for (const Bookmark& bookmark : waiting) {
      const LinkInfo info = await(std::async(
          std::launch::async, [&fetcher, url = bookmark.url] { return fetcher.fetch(url); }));
      try {
        store_->updatePreview(bookmark.id, info, now());
      } catch (const std::exception& error) {
        AppLog::record("save bookmark preview", AppLog::sync(), error);
      }
    }
    if (!waiting.empty())
      reloadBookmarks();
  } catch (const std::exception& error) {
    AppLog::record("load bookmarks needing previews", AppLog::sync(), error);
  }

  if (!intelligenceAvailable())
    return;
  std::vector<Bookmark> waiting;
  try {
    waiting = store_->bookmarksNeedingSummary(30);
  } catch (const std::exception& error) {
    AppLog::record("load bookmarks needing summaries", AppLog::sync(), error);
    return;
  }
  FoundationLinkSummarizer summarizer(env_.model);
  for (const Bookmark& bookmark : waiting) {
    std::vector<std::string> known;
    try {
      known = store_->bookmarkTags(30);
    } catch (const std::exception& error) {
      AppLog::record("load bookmark tags", AppLog::sync(), error);
    }
    auto summary = await(std::async(std::launch::async, [&summarizer, &bookmark, known] {
      return summarizer.summarize(bookmark.title, bookmark.site, bookmark.summary, known);
    }));
    // Suggested tags go only to links without tags of their own.
    if (summary && !bookmark.tags.empty())
      summary->tags.clear();
    try {
      store_->updateSummary(bookmark.id, summary, now());
    } catch (const std::exception& error) {
      AppLog::record("save bookmark summary", AppLog::sync(), error);
    }
  }
  reloadBookmarks();
}

std::vector<std::string> AppModel::knownTags() const {
  std::map<std::string, int> counts;
  for (const PavItem& item : openItems.get()) {
    for (const std::string& tag : item.noteTags())
      ++counts[tag];
  }
  for (const Bookmark& bookmark : bookmarks.get()) {
    for (const std::string& tag : bookmark.tags)
      ++counts[tag];
  }
  std::vector<std::pair<std::string, int>> ranked(counts.begin(), counts.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < ranked.size() && i < 8; ++i)
    tags.push_back(ranked[i].first);
  return tags;
}

}  // namespace pavisk
