#pragma once

// What the popover reads from the application and asks of it. The running
// program hands it the application model (AppModelSource); tests and the
// screenshot tool hand it fixed lists (FixedSource).

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"
#include "ui/presenters/item_row.hpp"
#include "ui/presenters/link_note_rows.hpp"
#include "ui/presenters/today_overview.hpp"
#include "ui/settings_values.hpp"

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
  // Settings and onboarding.
  virtual SettingsValues settingsValues() const = 0;
  // Calls `changed` on the GUI thread whenever the values may have changed,
  // for as long as `alive` lives.
  virtual void observeSettings(std::weak_ptr<void> alive, std::function<void()> changed) = 0;
  // Reads the replies flag and the latest activity away from the GUI thread
  // and hands them to `done` on it.
  virtual void loadStoredPageData(std::weak_ptr<void> alive,
                                  std::function<void(const StoredPageData&)> done) = 0;
  virtual void setShowingSettings(bool on) = 0;
  virtual void saveHandle(const std::string& text) = 0;
  virtual void setCaptureReplies(bool on) = 0;
  virtual void setAskThreshold(double threshold) = 0;
  virtual void setLaunchAtLogin(bool on) = 0;
  virtual void setMenuBarCount(MenuBarCount count) = 0;
  virtual void setPreventSleep(bool on) = 0;
  virtual void saveAlertSettings(const AlertSettings& settings) = 0;
  virtual void saveSourceConfig(const SourceConfig& config) = 0;
  virtual void setWatched(const EventKitStore::Source& source, bool on) = 0;
  virtual void retry() = 0;
  virtual void drainOutbox() = 0;
  virtual void requestAutomation() = 0;
  virtual void checkPermissions() = 0;
  virtual void startListener() = 0;
  virtual void openAddress(const std::string& address) = 0;
  virtual void track(const std::string& event, const std::map<std::string, std::string>& properties) = 0;
  // The views' own preferences ("settings.tab", "onboarded").
  virtual std::optional<std::string> viewPreference(const std::string& key) const = 0;
  virtual void setViewPreference(const std::string& key, const std::string& value) = 0;
  virtual void quit() = 0;
  // The popover closed: the items ticked off while it was open leave the lists.
  virtual void clearCheckedOff() = 0;
  // Composer, row menus and stored popover choices.
  // The calls that may take time answer later, on the GUI thread, with
  // whether the change was made and the reply line the model holds then.
  struct Outcome {
    bool succeeded = false;
    std::optional<std::string> reply;
    std::optional<UndoKind> undo;
  };
  using OutcomeHandler = std::function<void(const Outcome&)>;
  virtual void quickAdd(const std::string& text, OutcomeHandler done) = 0;
  virtual void undo(const UndoKind& kind, OutcomeHandler done) = 0;
  virtual void snooze(const PavItem& item, const std::string& phrase, OutcomeHandler done) = 0;
  virtual void tidy(const PavItem& item, OutcomeHandler done) = 0;
  virtual void deleteItem(const PavItem& item, OutcomeHandler done) = 0;
  // A link or a note: the model drops it from its list at once and answers
  // once the engine has deleted it (or could not).
  virtual void deleteBookmark(const Bookmark& bookmark, OutcomeHandler done) = 0;
  virtual void deleteNote(const InboxNote& note, OutcomeHandler done) = 0;
  virtual void open(const PavItem& item) = 0;
  virtual void openInDashboard(const Entry& entry) = 0;
  // Opens a dashboard page; `done` gets the line the model answered.
  virtual void openDashboard(const std::string& path, std::function<void(std::string)> done) = 0;
  virtual std::vector<std::string> knownTags() const = 0;
  // Whether the on-device language model can tidy items.
  virtual bool modelAvailable() const = 0;
  // The model's reply line now, and the undo it offers.
  virtual std::optional<std::string> reply() const = 0;
  virtual std::optional<UndoKind> replyUndo() const = 0;
  virtual void clearReply() = 0;
  // A stored choice of the popover: none when nothing is stored; throws when
  // it cannot be read. Writing logs its own failures.
  virtual std::optional<std::string> preference(const std::string& key) = 0;
  virtual void setPreference(const std::string& key, const std::string& value) = 0;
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
  // Settings and onboarding (app_model_source_settings.cpp).
  SettingsValues settingsValues() const override;
  void observeSettings(std::weak_ptr<void> alive, std::function<void()> changed) override;
  void loadStoredPageData(std::weak_ptr<void> alive,
                          std::function<void(const StoredPageData&)> done) override;
  void setShowingSettings(bool on) override;
  void saveHandle(const std::string& text) override;
  void setCaptureReplies(bool on) override;
  void setAskThreshold(double threshold) override;
  void setLaunchAtLogin(bool on) override;
  void setMenuBarCount(MenuBarCount count) override;
  void setPreventSleep(bool on) override;
  void saveAlertSettings(const AlertSettings& settings) override;
  void saveSourceConfig(const SourceConfig& config) override;
  void setWatched(const EventKitStore::Source& source, bool on) override;
  void retry() override;
  void drainOutbox() override;
  void requestAutomation() override;
  void checkPermissions() override;
  void startListener() override;
  void openAddress(const std::string& address) override;
  void track(const std::string& event, const std::map<std::string, std::string>& properties) override;
  std::optional<std::string> viewPreference(const std::string& key) const override;
  void setViewPreference(const std::string& key, const std::string& value) override;
  void quit() override;
  void clearCheckedOff() override { model_.checkedOff = {}; }
  // Composer, row menus and stored popover choices.
  void quickAdd(const std::string& text, OutcomeHandler done) override {
    later([text](AppModel& m) { return m.quickAddSaved(text); }, std::move(done));
  }
  void undo(const UndoKind& kind, OutcomeHandler done) override {
    later(
        [kind](AppModel& m) {
          m.undo(kind);
          return true;
        },
        std::move(done));
  }
  void snooze(const PavItem& item, const std::string& phrase, OutcomeHandler done) override {
    later([item, phrase](AppModel& m) { return m.snoozeSaved(item, phrase); }, std::move(done));
  }
  void tidy(const PavItem& item, OutcomeHandler done) override {
    later(
        [item](AppModel& m) {
          m.tidy(item);
          return true;
        },
        std::move(done));
  }
  void deleteItem(const PavItem& item, OutcomeHandler done) override {
    later([item](AppModel& m) { return m.deleteItemSaved(item); }, std::move(done));
  }
  void deleteBookmark(const Bookmark& bookmark, OutcomeHandler done) override {
    later([bookmark](AppModel& m) { return m.deleteBookmarkSaved(bookmark); }, std::move(done));
  }
  void deleteNote(const InboxNote& note, OutcomeHandler done) override {
    later([note](AppModel& m) { return m.deleteNoteSaved(note); }, std::move(done));
  }
  void open(const PavItem& item) override {
    std::weak_ptr<AppModel> weak = model_.weak_from_this();
    model_.loop().post([weak, item] {
      if (auto model = weak.lock())
        model->open(item);
    });
  }
  void openInDashboard(const Entry& entry) override { model_.openInDashboard(entry); }
  void openDashboard(const std::string& path, std::function<void(std::string)> done) override {
    std::weak_ptr<AppModel> weak = model_.weak_from_this();
    model_.loop().post([weak, path, done = std::move(done)] {
      auto model = weak.lock();
      if (!model)
        return;
      std::string line = model->openDashboard(path, std::nullopt);
      onGuiThread([done, line = std::move(line)] { done(line); });
    });
  }
  std::vector<std::string> knownTags() const override { return model_.knownTags(); }
  bool modelAvailable() const override { return model_.intelligenceAvailable(); }
  std::optional<std::string> reply() const override { return model_.lastReply.get(); }
  std::optional<UndoKind> replyUndo() const override { return model_.lastUndo.get(); }
  void clearReply() override {
    model_.lastReply = std::nullopt;
    model_.lastUndo = std::nullopt;
  }
  std::optional<std::string> preference(const std::string& key) override {
    try {
      return model_.store().setting(key);
    } catch (const std::exception& error) {
      AppLog::record("read popover setting", AppLog::app(), error);
      throw;
    }
  }
  void setPreference(const std::string& key, const std::string& value) override {
    try {
      model_.store().setSetting(key, value);
    } catch (const std::exception& error) {
      AppLog::record("save popover setting", AppLog::app(), error);
    }
  }

 private:
  // Runs `work` as a main-actor task of the model (never waiting on the GUI
  // thread) and hands its outcome to `done` on the GUI thread.
  void later(std::function<bool(AppModel&)> work, OutcomeHandler done) {
    std::weak_ptr<AppModel> weak = model_.weak_from_this();
    model_.loop().post([weak, work = std::move(work), done = std::move(done)] {
      auto model = weak.lock();
      if (!model)
        return;
      Outcome outcome;
      try {
        outcome.succeeded = work(*model);
      } catch (const std::exception& error) {
        AppLog::record("popover action", AppLog::app(), error);
      }
      outcome.reply = model->lastReply.get();
      outcome.undo = model->lastUndo.get();
      onGuiThread([done, outcome] { done(outcome); });
    });
  }
  static void onGuiThread(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }

  AppModel& model_;
  // Settings and onboarding: reads of the app database away from the GUI thread.
  void later(std::function<void(AppModel&)> work);
  std::shared_ptr<SerialQueue> reads_;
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

  // How often each tab's rows were read.
  mutable std::map<EntryTab, int> entriesRead;

  std::vector<Entry> entries(EntryTab tab) const override {
    ++entriesRead[tab];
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
  // Settings and onboarding: the values shown, every call made ("saveHandle
  // +1 555"), the saved alert settings and configurations, the events
  // tracked and the view preferences. Calls change the values as the model
  // would and tell the observer.
  // Every setup check passes unless a test says otherwise.
  SettingsValues settings = [] {
    SettingsValues values;
    for (Check check : allChecks())
      values.health[check] = true;
    return values;
  }();
  StoredPageData stored;
  std::vector<std::string> settingsCalls;
  std::vector<AlertSettings> savedAlerts;
  std::vector<SourceConfig> savedConfigs;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> tracked;
  std::map<std::string, std::string> preferences;
  int pageLoads = 0;

  SettingsValues settingsValues() const override { return settings; }
  void observeSettings(std::weak_ptr<void> alive, std::function<void()> changed) override {
    observers_.emplace_back(std::move(alive), std::move(changed));
  }
  void loadStoredPageData(std::weak_ptr<void> alive,
                          std::function<void(const StoredPageData&)> done) override {
    ++pageLoads;
    if (!alive.expired())
      done(stored);
  }
  // Tells the observers that the values changed.
  void notify() {
    for (const auto& [alive, changed] : observers_) {
      if (!alive.expired())
        changed();
    }
  }
  void setShowingSettings(bool on) override {
    settings.showingSettings = on;
    notify();
  }
  void saveHandle(const std::string& text) override {
    settingsCalls.push_back("saveHandle " + text);
    settings.handle = text;
    notify();
  }
  void setCaptureReplies(bool on) override {
    settingsCalls.push_back(on ? "setCaptureReplies on" : "setCaptureReplies off");
    stored.captureReplies = on;
  }
  void setAskThreshold(double threshold) override {
    settingsCalls.push_back("setAskThreshold " + std::to_string(threshold));
    settings.askThreshold = threshold;
    notify();
  }
  void setLaunchAtLogin(bool on) override {
    settingsCalls.push_back(on ? "setLaunchAtLogin on" : "setLaunchAtLogin off");
    notify();
  }
  void setMenuBarCount(MenuBarCount count) override {
    settingsCalls.push_back("setMenuBarCount " + std::string(rawValue(count)));
    settings.menuBarCount = count;
    notify();
  }
  void setPreventSleep(bool on) override {
    settingsCalls.push_back(on ? "setPreventSleep on" : "setPreventSleep off");
    settings.preventSleep = on;
    notify();
  }
  void saveAlertSettings(const AlertSettings& value) override {
    savedAlerts.push_back(value);
    settings.alertSettings = value;
    notify();
  }
  void saveSourceConfig(const SourceConfig& config) override {
    savedConfigs.push_back(config);
    settings.sourceConfig = config;
    notify();
  }
  // As the model does: the choice goes into the configuration, which is
  // saved whole.
  void setWatched(const EventKitStore::Source& source, bool on) override {
    settingsCalls.push_back("setWatched " + source.id + (on ? " on" : " off"));
    SourceConfig& config = settings.sourceConfig;
    std::set<std::string> shown = config.shownIDs.value_or(std::set<std::string>{});
    std::set<std::string> hidden = config.hiddenIDs.value_or(std::set<std::string>{});
    shown.erase(source.id);
    hidden.erase(source.id);
    if (on != source.watchedByDefault)
      (on ? shown : hidden).insert(source.id);
    config.shownIDs = shown;
    config.hiddenIDs = hidden;
    saveSourceConfig(SourceConfig(config));
  }
  void retry() override { settingsCalls.push_back("retry"); }
  void drainOutbox() override { settingsCalls.push_back("drainOutbox"); }
  void requestAutomation() override { settingsCalls.push_back("requestAutomation"); }
  void checkPermissions() override { settingsCalls.push_back("checkPermissions"); }
  void startListener() override { settingsCalls.push_back("startListener"); }
  void openAddress(const std::string& address) override {
    settingsCalls.push_back("openAddress " + address);
  }
  void track(const std::string& event,
             const std::map<std::string, std::string>& properties) override {
    tracked.emplace_back(event, properties);
  }
  std::optional<std::string> viewPreference(const std::string& key) const override {
    const auto it = preferences.find(key);
    return it == preferences.end() ? std::nullopt : std::optional(it->second);
  }
  void setViewPreference(const std::string& key, const std::string& value) override {
    preferences[key] = value;
  }
  void quit() override { settingsCalls.push_back("quit"); }
  void clearCheckedOff() override { settingsCalls.push_back("clearCheckedOff"); }

 private:
  std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> observers_;

 public:
  // Composer, row menus and stored popover choices.
  // Every call asked for ("quickAdd buy milk", "delete r1", "snooze r1 1h",
  // "dashboard today", ...). With `holdAnswers` the answers wait in `held`
  // until answerHeld(); otherwise they come at once. `failing` makes every
  // call fail (with a reply saying so) and every stored choice unreadable.
  std::vector<std::string> calls;
  bool holdAnswers = false;
  std::deque<std::function<void()>> held;
  std::optional<std::string> lastReply;
  std::optional<UndoKind> lastUndo;
  std::string dashboardLine = "\U0001F4BB Dashboard opened on this computer.";
  std::vector<std::string> tags;
  bool canTidy = false;
  std::map<std::string, std::string> storedChoices;
  std::vector<std::pair<std::string, std::string>> writes;

  void answerHeld() {
    while (!held.empty()) {
      auto next = std::move(held.front());
      held.pop_front();
      next();
    }
  }
  void quickAdd(const std::string& text, OutcomeHandler done) override {
    act("quickAdd " + text, "\u2705 Saved: " + text, UndoKind::latest(), std::move(done));
  }
  void undo(const UndoKind&, OutcomeHandler done) override {
    act("undo", "\u21a9\ufe0f Undone.", std::nullopt, std::move(done));
  }
  void snooze(const PavItem& item, const std::string& phrase, OutcomeHandler done) override {
    act("snooze " + item.id + " " + phrase, "\U0001F4A4 " + item.title, UndoKind::latest(),
        std::move(done));
  }
  void tidy(const PavItem& item, OutcomeHandler done) override {
    act("tidy " + item.id, "\u2728 Tidied: " + item.title, std::nullopt, std::move(done));
  }
  void deleteItem(const PavItem& item, OutcomeHandler done) override {
    act("delete " + item.id, "\U0001F5D1 Deleted " + item.title, UndoKind::byID(1),
        std::move(done));
  }
  void deleteBookmark(const Bookmark& bookmark, OutcomeHandler done) override {
    act("deleteBookmark " + std::to_string(bookmark.id),
        "\U0001F5D1 Deleted " + bookmark.displayTitle(), UndoKind::byID(1), std::move(done));
  }
  void deleteNote(const InboxNote& note, OutcomeHandler done) override {
    act("deleteNote " + std::to_string(note.id),
        "\U0001F5D1 Deleted " + note.title.value_or(note.text), UndoKind::byID(1), std::move(done));
  }
  void open(const PavItem& item) override { calls.push_back("open " + item.id); }
  void openInDashboard(const Entry& entry) override {
    calls.push_back("openInDashboard " + AppModel::dashboardPath(entry));
  }
  void openDashboard(const std::string& path, std::function<void(std::string)> done) override {
    calls.push_back("dashboard " + path);
    answer([this, done] { done(dashboardLine); });
  }
  std::vector<std::string> knownTags() const override { return tags; }
  bool modelAvailable() const override { return canTidy; }
  std::optional<std::string> reply() const override { return lastReply; }
  std::optional<UndoKind> replyUndo() const override { return lastUndo; }
  void clearReply() override {
    lastReply.reset();
    lastUndo.reset();
  }
  std::optional<std::string> preference(const std::string& key) override {
    if (failing)
      throw std::runtime_error("disk I/O error");
    const auto it = storedChoices.find(key);
    return it == storedChoices.end() ? std::nullopt : std::optional(it->second);
  }
  void setPreference(const std::string& key, const std::string& value) override {
    writes.emplace_back(key, value);
    if (!failing)
      storedChoices[key] = value;
  }

 private:
  void answer(std::function<void()> work) {
    if (holdAnswers)
      held.push_back(std::move(work));
    else
      work();
  }
  void act(std::string call, std::string reply, std::optional<UndoKind> undo,
           OutcomeHandler done) {
    calls.push_back(std::move(call));
    answer([this, reply = std::move(reply), undo, done = std::move(done)] {
      Outcome outcome;
      outcome.succeeded = !failing;
      lastReply = failing ? std::string("Couldn't do that: the store is unavailable") : reply;
      lastUndo = failing ? std::nullopt : undo;
      outcome.reply = lastReply;
      outcome.undo = lastUndo;
      done(outcome);
    });
  }

  Date now_;
  Calendar calendar_;
};

}  // namespace pavisk::ui
