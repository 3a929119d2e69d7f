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
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "core/support/calendar.hpp"
#include "core/support/date.hpp"
#include "ui/presenters/item_row.hpp"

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
  std::string dashboardLine = "\U0001F4BB Dashboard opened on your Mac.";
  std::vector<std::string> tags;
  bool canTidy = false;
  std::map<std::string, std::string> stored;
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
    const auto it = stored.find(key);
    return it == stored.end() ? std::nullopt : std::optional(it->second);
  }
  void setPreference(const std::string& key, const std::string& value) override {
    writes.emplace_back(key, value);
    if (!failing)
      stored[key] = value;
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
