#pragma once

// What the popover reads from the application and asks of it. The running
// program hands it the application model (AppModelSource); tests and the
// screenshot tool hand it fixed lists (FixedSource).

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/app_model.hpp"
#include "core/support/calendar.hpp"
#include "core/support/date.hpp"
#include "ui/presenters/item_row.hpp"
#include "ui/presenters/link_note_rows.hpp"
#include "ui/presenters/today_overview.hpp"

namespace pavisk::ui {

class PopoverSource {
 public:
  virtual ~PopoverSource() = default;
  virtual std::vector<Entry> entries(EntryTab tab) const = 0;
  virtual std::vector<PavItem> completedEntries(EntryTab tab) const = 0;
  virtual bool hasAnyEntries() const = 0;
  virtual QuietLists quietLists() const = 0;
  virtual Date now() const = 0;
  virtual Calendar calendar() const = 0;
  // Changes the item's completion; false when the change was not made.
  virtual bool setCompleted(const PavItem& item, bool done) = 0;

  // Today overview.
  // The lists the Today tab gathers from.
  virtual TodayData todayData() const { return {}; }
  // The stored expansion of the overdue section (true when never chosen).
  virtual bool showOverdue() const { return true; }
  virtual void setShowOverdue(bool) {}
  // A link row was clicked: its address goes to the system's opener.
  virtual void openLink(const Bookmark&) {}
  // A note row was clicked: the note opens in the dashboard.
  virtual void openNote(const InboxNote&) {}
  // The next-event card was clicked: the event opens in the calendar program.
  virtual void openEvent(const PavItem&) {}
};

class AppModelSource : public PopoverSource {
 public:
  explicit AppModelSource(AppModel& model) : model_(model) {}
  std::vector<Entry> entries(EntryTab tab) const override { return model_.entries(tab); }
  std::vector<PavItem> completedEntries(EntryTab tab) const override {
    return model_.completedEntries(tab);
  }
  bool hasAnyEntries() const override { return model_.hasAnyEntries(); }
  QuietLists quietLists() const override {
    return {model_.sourceConfig->todoList, model_.sourceConfig->taskList};
  }
  Date now() const override { return model_.environment().clock->now(); }
  Calendar calendar() const override { return model_.environment().calendar; }
  // The model keeps an item ticked done in `checkedOff` only once the store
  // took the change, and drops it there once un-ticking was taken.
  bool setCompleted(const PavItem& item, bool done) override {
    model_.setCompleted(item, done);
    const auto& ticked = model_.checkedOff.get();
    const bool listed = std::any_of(ticked.begin(), ticked.end(),
                                    [&](const PavItem& p) { return p.id == item.id; });
    return listed == done;
  }

  // Today overview.
  TodayData todayData() const override {
    TodayData data;
    data.overdue = model_.overdue.get();
    data.dueToday = model_.dueToday.get();
    data.events = model_.events.get();
    data.bookmarks = model_.bookmarks.get();
    data.notes = model_.notes.get();
    data.completionDates = model_.completionDays.get();
    data.completedToday = model_.completedToday.get();
    data.nextEvent = model_.nextEvent();
    data.hasAnyEntries = model_.hasAnyEntries();
    return data;
  }
  bool showOverdue() const override { return model_.showOverdue(); }
  void setShowOverdue(bool expanded) override { model_.setShowOverdue(expanded); }
  void openLink(const Bookmark& bookmark) override {
    if (canOpen(bookmark.url) && model_.environment().opener)
      model_.environment().opener->open(bookmark.url.absoluteString());
  }
  void openNote(const InboxNote& note) override { model_.openInDashboard(Entry{note}); }
  void openEvent(const PavItem& event) override { model_.open(event); }

 private:
  AppModel& model_;
};

// Fixed rows per tab, for tests and screenshots.
class FixedSource : public PopoverSource {
 public:
  FixedSource(Date now, Calendar calendar) : now_(now), calendar_(std::move(calendar)) {}
  std::map<EntryTab, std::vector<Entry>> rows;
  std::map<EntryTab, std::vector<PavItem>> completed;
  QuietLists quiet;
  // Every completion change asked for, in order; `failing` refuses them all.
  std::vector<std::pair<std::string, bool>> completionCalls;
  bool failing = false;

  std::vector<Entry> entries(EntryTab tab) const override {
    const auto it = rows.find(tab);
    return it == rows.end() ? std::vector<Entry>{} : it->second;
  }
  std::vector<PavItem> completedEntries(EntryTab tab) const override {
    const auto it = completed.find(tab);
    return it == completed.end() ? std::vector<PavItem>{} : it->second;
  }
  bool hasAnyEntries() const override {
    for (const auto& [tab, list] : rows) {
      if (!list.empty())
        return true;
    }
    return false;
  }
  QuietLists quietLists() const override { return quiet; }
  Date now() const override { return now_; }
  Calendar calendar() const override { return calendar_; }
  bool setCompleted(const PavItem& item, bool done) override {
    completionCalls.emplace_back(item.id, done);
    return !failing;
  }

  // Today overview.
  TodayData todayLists;
  std::optional<bool> storedShowOverdue;  // absent: never chosen
  std::vector<std::string> opened;        // "link <url>", "note <id>", "event <id>"
  TodayData todayData() const override { return todayLists; }
  bool showOverdue() const override { return storedShowOverdue.value_or(true); }
  void setShowOverdue(bool expanded) override { storedShowOverdue = expanded; }
  void openLink(const Bookmark& bookmark) override {
    if (canOpen(bookmark.url))
      opened.push_back("link " + bookmark.url.absoluteString());
  }
  void openNote(const InboxNote& note) override { opened.push_back("note " + std::to_string(note.id)); }
  void openEvent(const PavItem& event) override { opened.push_back("event " + event.id); }

 private:
  Date now_;
  Calendar calendar_;
};

}  // namespace pavisk::ui
