// What the user does in the popover and the settings.

#include "app/analytics.hpp"
#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "app/calendar_folder_store.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace pavisk {
namespace {

// Carries out user actions by changing items, notes, bookmarks and settings and leaving the
// outcome where the interface shows it. Work that goes through the engine is submitted to its
// queue, while slower calls on the item store or the classifier run on a separate thread; both are
// awaited. The result becomes a sentence in lastReply, and where an action can be taken back,
// lastUndo says how. Item changes end in a refresh whether they worked or failed, so the lists are
// read again. Follow-up work that should not run inside the current call is posted to the main
// loop with a weak pointer, and does nothing once the model is gone.
const std::string kOpenQuote = "“";
const std::string kCloseQuote = "”";

// A change the engine made without the undo row that would take it back.
std::string madeWithoutUndo(const std::string& done, const UndoNotRecorded& error) {
  // A sample result is "🗑 Deleted Milk, but it can't be undone: " followed by the error's own
  // text, so done must come without a full stop.
  return done + ", but it can't be undone: " + error.what();
}

}  // namespace

// Only a reply that captured something offers an undo; a question or command typed here clears the
// offer left by an earlier action.
void AppModel::quickAdd(const std::string& text) {
  Engine& engine = *appEngine_;
  const EngineReply reply = await(engine.queue().submit(
      [&engine, text] { return engine.handle(text, std::nullopt, std::nullopt, true); }));
  lastReply = reply.text;
  lastUndo = reply.isCapture ? std::optional(UndoKind::latest()) : std::nullopt;
  refresh();
}

// Without an id the engine gets the plain word "undo", the same way typed text reaches it, and its
// answer is shown as it comes. With an id the one recorded change is taken back, and an error
// becomes the reply. Either way the offer is cleared, so the same undo isn't offered twice.
void AppModel::undo(const UndoKind& kind) {
  Engine& engine = *appEngine_;
  if (!kind.id) {
    const EngineReply reply = await(engine.queue().submit(
        [&engine] { return engine.handle("undo", std::nullopt, std::nullopt, true); }));
    lastReply = reply.text;
  } else {
    try {
      const std::int64_t id = *kind.id;
      lastReply =
          await(engine.queue().submit([&engine, id] { return engine.undoDashboard(id); })).text;
    } catch (const std::exception& error) {
      AppLog::record("undo", AppLog::app(), error);
      lastReply = std::string("Couldn't undo that: ") + error.what();
    }
  }
  lastUndo = std::nullopt;
  refresh();
}

// checkedOff changes only after the store call has returned, so a failed update leaves that list
// as it was and only the reply tells of it.
void AppModel::setCompleted(const PavItem& item, bool done) {
  EventKitStore* items = items_.get();
  try {
    await(std::async(std::launch::async,
                     [items, id = item.id, done] { return items->setCompleted(id, done); }));
    PavItem copy = item;
    copy.completed = done;
    // Removing the id before adding the copy keeps one entry per item, even if it is checked off
    // twice; with done false the removal alone remains.
    checkedOff.modify([&](std::vector<PavItem>& list) {
      std::erase_if(list, [&](const PavItem& p) { return p.id == item.id; });
      if (done)
        list.push_back(copy);
    });
  } catch (const std::exception& error) {
    AppLog::record("update reminder completion", AppLog::sync(), error);
    lastReply = "Couldn't update " + kOpenQuote + item.title + kCloseQuote + ": " + error.what();
  }
  refresh();
}

// Gives the end of the snooze reply, with its leading space: " to ", the day label, then the time
// if the due date has one. An item without a due date gives an empty string, so the reply is just
// the title.
std::string AppModel::snoozeSuffix(const PavItem& updated, Date now, const Calendar& calendar) {
  if (!updated.due)
    return {};
  std::string suffix = " to " + ReplyFormatter::dayLabel(*updated.due, now, calendar);
  // A date-only due date has no time to tell.
  if (updated.dueHasTime)
    suffix += " " + ReplyFormatter::time(*updated.due, calendar);
  return suffix;
}

// The return value tells whether the item moved, not whether it can be undone. A move without an
// undo row still counts as saved but offers no undo; with any other error the result stays false.
bool AppModel::snoozeSaved(const PavItem& item, const std::string& phrase) {
  Engine& engine = *appEngine_;
  bool saved = false;
  try {
    // The id and phrase are copied into the task, since it runs on the engine's queue. The reply
    // is then built from the item the engine returns, so it names the new due date, not the old
    // one.
    const PavItem updated = await(engine.queue().submit(
        [&engine, id = item.id, phrase] { return engine.snoozeItem(id, phrase); }));
    lastReply = "💤 " + item.title + snoozeSuffix(updated, now(), env_.calendar);
    lastUndo = UndoKind::latest();
    saved = true;
  } catch (const UndoNotRecorded& error) {
    AppLog::record("snooze reminder", AppLog::app(), error);
    lastReply = madeWithoutUndo("💤 Moved " + kOpenQuote + item.title + kCloseQuote, error);
    lastUndo = std::nullopt;
    saved = true;
  } catch (const std::exception& error) {
    AppLog::record("snooze reminder", AppLog::app(), error);
    lastReply = "Couldn't move " + kOpenQuote + item.title + kCloseQuote + ": " + error.what();
    lastUndo = std::nullopt;
  }
  refresh();
  return saved;
}

// An empty result from the classifier means there is nothing to write. The reply then depends on
// whether the model is available at all, and no refresh follows because nothing changed.
void AppModel::tidy(const PavItem& item) {
  FoundationModelClassifier classifier(env_.model, env_.calendar, env_.locale);
  // The references captured below stay valid because await returns only when the classifier is
  // done.
  const auto detail = item.detail();
  const auto tidied = await(std::async(
      std::launch::async, [&] { return classifier.tidy(item.title, detail, item.kind, now()); }));
  if (!tidied) {
    lastReply = intelligenceAvailable()
                    ? kOpenQuote + item.title + kCloseQuote + " already looks tidy."
                    : std::string("Quenbo AI isn't available.");
    return;
  }
  EventKitStore* items = items_.get();
  try {
    // If the classifier offers no new detail, the old one is passed on, so tidying a title doesn't
    // wipe the item's detail. The reply names the detail only when it is new.
    const auto newDetail = tidied->detail ? tidied->detail : detail;
    await(std::async(std::launch::async, [items, id = item.id, title = tidied->title, newDetail] {
      return items->retitle(id, title, newDetail);
    }));
    std::string reply = "✨ Tidied: " + tidied->title;
    if (tidied->detail)
      reply += " · " + *tidied->detail;
    lastReply = reply;
  } catch (const std::exception& error) {
    AppLog::record("tidy reminder", AppLog::app(), error);
    lastReply = "Couldn't update " + kOpenQuote + item.title + kCloseQuote + ": " + error.what();
  }
  refresh();
}

// Returns true once the item is deleted, even if no undo row could be written.
bool AppModel::deleteItemSaved(const PavItem& item) {
  Engine& engine = *appEngine_;
  bool saved = false;
  const std::optional<Date> occurrence =
      item.kind == ItemKind::event ? item.start : std::optional<Date>();
  try {
    const auto deleted = await(engine.queue().submit([&engine, id = item.id, occurrence] {
      return engine.deleteDashboardItem(id, occurrence);
    }));
    lastReply = "🗑 Deleted " + deleted.title;
    // The undo is tied to this deletion's own id instead of the latest change, so it still means
    // this item if something else is changed before the user takes it back.
    lastUndo = UndoKind::byID(deleted.undoID);
    saved = true;
  } catch (const UndoNotRecorded& error) {
    AppLog::record("delete item", AppLog::app(), error);
    lastReply = madeWithoutUndo("🗑 Deleted " + item.title, error);
    lastUndo = std::nullopt;
    saved = true;
  } catch (const std::exception& error) {
    AppLog::record("delete item", AppLog::app(), error);
    lastReply = "Couldn't delete " + kOpenQuote + item.title + kCloseQuote + ": " + error.what();
    lastUndo = std::nullopt;
  }
  refresh();
  return saved;
}

// Shared path for deletions that differ only in the erase call, which runs on the engine's queue.
// On success the title comes from the engine; deletedText is used only when the undo row is
// missing. failureText is joined straight to the error text, so it must bring its own colon and
// space.
bool AppModel::deletionSaved(std::function<Engine::DashboardDeletion(Engine&)> erase,
                             const std::string& deletedText, const std::string& failureText,
                             std::string_view operation) {
  Engine& engine = *appEngine_;
  bool saved = false;
  try {
    const auto deleted = await(engine.queue().submit([&engine, erase] { return erase(engine); }));
    lastReply = "🗑 Deleted " + deleted.title;
    lastUndo = UndoKind::byID(deleted.undoID);
    saved = true;
  } catch (const UndoNotRecorded& error) {
    AppLog::record(operation, AppLog::sync(), error);
    lastReply = madeWithoutUndo(deletedText, error);
    lastUndo = std::nullopt;
    saved = true;
  } catch (const std::exception& error) {
    AppLog::record(operation, AppLog::sync(), error);
    lastReply = failureText + error.what();
    lastUndo = std::nullopt;
  }
  refresh();
  return saved;
}

// Changes only the list in memory, so the row vanishes at once; the stored bookmark is not touched
// here.
void AppModel::dropBookmark(std::int64_t id) {
  bookmarks.modify([id](std::vector<Bookmark>& list) {
    std::erase_if(list, [id](const Bookmark& b) { return b.id == id; });
  });
}

void AppModel::dropNote(std::int64_t id) {
  notes.modify([id](std::vector<InboxNote>& list) {
    std::erase_if(list, [id](const InboxNote& n) { return n.id == id; });
  });
}

// The row goes first and the deletion is posted, so the interface doesn't wait for the engine.
void AppModel::deleteBookmark(const Bookmark& bookmark) {
  // A copy: the row may be an element of the list that changes here.
  const Bookmark gone = bookmark;
  dropBookmark(gone.id);
  std::weak_ptr<AppModel> weak = weak_from_this();
  loop_.post([weak, gone] {
    if (auto model = weak.lock())
      model->deleteBookmarkSaved(gone);
  });
}

void AppModel::deleteNote(const InboxNote& note) {
  // Copied for the same reason as in deleteBookmark: dropNote may destroy the element that note
  // refers to.
  const InboxNote gone = note;
  dropNote(gone.id);
  std::weak_ptr<AppModel> weak = weak_from_this();
  loop_.post([weak, gone] {
    if (auto model = weak.lock())
      model->deleteNoteSaved(gone);
  });
}

void AppModel::open(const PavItem& item) {
  if (!env_.opener)
    return;
  // An item lives in the calendar folder: its iCalendar file is what the
  // user's calendar program opens; without one, the folder itself.
  if (auto* folder = dynamic_cast<CalendarFolderStore*>(env_.calendars.get())) {
    if (const auto file = folder->fileOf(item.id)) {
      env_.opener->open(file->string());
      return;
    }
  }
  env_.opener->open(calendarRoot().string());
}

// The part before the slash is the dashboard view. A note with id 7 gives "notes/7", while a
// bookmark gives "links" without its id. Events have no case of their own and fall to "cal".
std::string AppModel::dashboardPath(const Entry& entry) {
  if (std::holds_alternative<Bookmark>(entry.value))
    return "links";
  if (const auto* note = std::get_if<InboxNote>(&entry.value))
    return "notes/" + std::to_string(note->id);
  switch (std::get<PavItem>(entry.value).kind) {
    case ItemKind::reminder:
      return "reminders";
    case ItemKind::todo:
      return "todos";
    case ItemKind::task:
      return "tasks";
    default:
      return "cal";
  }
}

void AppModel::openInDashboard(const Entry& entry) {
  std::weak_ptr<AppModel> weak = weak_from_this();
  // The path is worked out now and moved into the task, so entry need not live until the loop runs
  // it.
  loop_.post([weak, path = dashboardPath(entry)] {
    if (auto model = weak.lock())
      model->openDashboard(path, std::nullopt);
  });
}

// The handle is stored before the listener starts, so the start sees the new value.
void AppModel::saveHandle(const std::string& text) {
  storeHandle(text);
  startListener();
}

// Cuts spaces and tabs at both ends. "  ab " has first 2 and last 3, so the length is 3 - 2 + 1 =
// 2 and "ab" remains; blank text gives an empty handle.
void AppModel::storeHandle(const std::string& text) {
  // Taken before the assignment below, so the event is tracked only on the step from no handle to
  // one, not on later edits.
  const bool hadNone = handles().empty();
  const auto first = text.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos
                                  ? std::string()
                                  : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  handle = trimmed;
  if (hadNone && !handles().empty())
    Analytics::track("Phone Added");
  try {
    // An empty handle is passed as no value. If the write fails, the handle set above still holds
    // for this run.
    store_->setSetting("allowlist_handle",
                       trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
  } catch (const std::exception& error) {
    AppLog::record("save allowlisted handle", AppLog::app(), error);
  }
}

// The item store gets the new configuration first, then makes sure its lists exist, and only then
// is the configuration saved.
void AppModel::saveSourceConfig() {
  items_->setConfig(sourceConfig);
  items_->ensureLists();
  std::optional<std::string> text;
  try {
    text = Json(sourceConfig.get()).dump();
  } catch (const std::exception& error) {
    AppLog::record("encode source configuration", AppLog::app(), error);
  }
  // If encoding failed, the write is skipped and the stored configuration stays as it was. The
  // refresh below is posted in either case.
  if (text) {
    try {
      store_->setSetting("source_config", text);
    } catch (const std::exception& error) {
      AppLog::record("save source configuration", AppLog::app(), error);
    }
  }
  std::weak_ptr<AppModel> weak = weak_from_this();
  loop_.post([weak] {
    if (auto model = weak.lock())
      model->refresh();
  });
}

// Records only departures from the default. Hiding a source that is watched by default puts its id
// in hidden; showing it again removes it from both sets, so it follows the default.
void AppModel::setWatched(const EventKitStore::Source& source, bool shown) {
  // Ids of sources that are no longer listed are dropped here, so the saved sets don't keep
  // growing.
  std::set<std::string> known;
  for (const auto& s : sources.get())
    known.insert(s.id);
  std::set<std::string> hidden, visible;
  const SourceConfig& config = sourceConfig;
  for (const auto& id : config.hiddenIDs.value_or(std::set<std::string>{})) {
    if (known.count(id))
      hidden.insert(id);
  }
  for (const auto& id : config.shownIDs.value_or(std::set<std::string>{})) {
    if (known.count(id))
      visible.insert(id);
  }
  hidden.erase(source.id);
  visible.erase(source.id);
  if (shown != source.watchedByDefault)
    (shown ? visible : hidden).insert(source.id);
  sourceConfig.modify([&](SourceConfig& c) {
    c.hiddenIDs = hidden;
    c.shownIDs = visible;
    // Cleared so that the two sets above carry the whole choice.
    c.watchedIDs = std::nullopt;
  });
  saveSourceConfig();
}

// A setting that can't be read counts as off.
bool AppModel::captureReplies() {
  try {
    return store_->capturesGetReplies();
  } catch (const std::exception&) {
    return false;
  }
}

void AppModel::setCaptureReplies(bool on) {
  try {
    // Off is saved as no value, not as the word "off".
    store_->setSetting("capture_replies", on ? std::optional<std::string>("on") : std::nullopt);
  } catch (const std::exception& error) {
    AppLog::record("save reply-capture setting", AppLog::app(), error);
  }
}

void AppModel::setLaunchAtLogin(bool on) {
  if (!env_.loginItem)
    return;
  try {
    env_.loginItem->setEnabled(on);
  } catch (const std::exception& error) {
    AppLog::record("update launch-at-login setting", AppLog::app(), error);
    lastReply = std::string("Launch at login: ") + error.what();
  }
  // Read back from the system side rather than copied from the argument, so the switch shows the
  // real state even after a failed change.
  launchAtLogin = env_.loginItem->isEnabled();
}

void AppModel::saveAlertSettings() {
  try {
    alertSettings->save(*store_);
  } catch (const std::exception& error) {
    AppLog::record("save alert settings", AppLog::app(), error);
    lastReply = std::string("Couldn't save alert settings: ") + error.what();
  }
  // Posted even when saving failed, so the alerts are planned again from the settings in memory.
  std::weak_ptr<AppModel> weak = weak_from_this();
  loop_.post([weak] {
    if (auto model = weak.lock())
      model->syncAndPlan();
  });
}

}  // namespace pavisk
