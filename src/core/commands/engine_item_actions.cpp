// The actions on one saved entry: done, snooze and move change an item in
// place; the delete question, edit and reclassify remove or replace an entry.
// Each finds its entry by reference, list number, reply, last alert or last
// capture, records what undo needs and answers with one reply.

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/date_resolver.hpp"
#include "core/commands/undo_record.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "ports/calendar_store.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

constexpr std::size_t kRecentlyCompletedLimit = 30;
constexpr int kCorrectionsForCapture = 8;

EngineReply about(std::string text, const std::string& itemID) {
  EngineReply reply;
  reply.text = std::move(text);
  reply.itemID = itemID;
  return reply;
}

std::string numberText(std::optional<std::int64_t> n, std::string_view otherwise) {
  return n ? std::to_string(*n) : std::string(otherwise);
}

// `date` moved to hour:minute of its day (first of repeated times, next valid
// of skipped ones), with a time; unchanged when that cannot be formed.
ResolvedDate atTimeOfDay(const ResolvedDate& date, int hour, int minute, const Calendar& calendar) {
  const auto start = calendar.settingTime(date.start, hour, minute, 0);
  if (!start)
    return date;
  ResolvedDate out = date;
  out.start = *start;
  out.hasTime = true;
  return out;
}

}  // namespace

// ---- Done, snooze and move ----

EngineReply Engine::done(std::optional<std::int64_t> n, const std::optional<std::string>& replyTo,
                         const std::optional<EngineRef>& ref) {
  const EngineRef chosen = ref ? *ref : target(n, replyTo);
  if (chosen.isNote()) {
    std::string title = "That note";
    if (const auto note = store_.note(chosen.row))
      title = note->title ? *note->title : noteHeadline(note->text);
    return textReply("\U0001F4DD " + title +
                     " is a note, so there's nothing to tick off. Delete it, or save it as a todo "
                     "next time with t.");
  }
  const PavItem item = requireItem(chosen);
  if (item.isEvent()) {
    return textReply("\U0001F4C5 " + item.title +
                     " is an event, so there's nothing to tick off. You can move or delete it.");
  }
  if (item.completed)
    return textReply("\u2705 " + item.title + " was already done.");

  const std::string note = changedElsewhere(n, item);
  const PavItem updated = items_.setCompleted(item.id, true);
  store_.touchListEntry(updated.id, updated.lastModified);
  noteCompleted(item.id);
  pushUndo(undo::Update{item});
  if (lastAlertItemID_ == item.id)
    lastAlertItemID_.reset();
  changed();

  const Date now = clock_.now();
  const Date startOfTomorrow = calendar_.addingDays(calendar_.startOfDay(now), 1)
                                   .value_or(calendar_.startOfDay(now).adding(86400));
  const ItemStore::SharedItems open = items_.sharedOpenReminders();
  const auto left = std::count_if(open->begin(), open->end(), [&](const PavItem& reminder) {
    return ItemStore::dueBefore(reminder, startOfTomorrow);
  });
  const std::string rest =
      left > 0 ? std::to_string(left) + " left today." : std::string("All clear today. \U0001F389");
  return about("\u2705 " + item.title + ". " + rest + note, item.id);
}

void Engine::noteCompleted(const std::string& id) {
  std::erase(recentlyCompleted_, id);
  recentlyCompleted_.push_back(id);
  if (recentlyCompleted_.size() > kRecentlyCompletedLimit)
    recentlyCompleted_.erase(recentlyCompleted_.begin());
}

ResolvedDate Engine::keepTimeOfDay(const ResolvedDate& date, const PavItem& item) const {
  if (date.hasTime)
    return date;
  if (item.due && item.dueHasTime) {
    const DateComponents due = calendar_.components(*item.due);
    return atTimeOfDay(date, due.hour, due.minute, calendar_);
  }
  if (item.kind == ItemKind::reminder)
    return atTimeOfDay(date, ResolvedCapture::defaultReminderHour, 0, calendar_);
  return date;
}

EngineReply Engine::move(std::optional<std::int64_t> n, const std::string& phrase,
                         const std::optional<EngineRef>& ref) {
  const EngineRef chosen = ref ? *ref : target(n, std::nullopt);
  // A line of a repeating event stands for the occurrence it showed.
  const std::optional<Date> listed =
      !ref && n && chosen.isItem() ? listedOccurrence(*n) : std::nullopt;
  const PavItem item = listed ? readItem(chosen.id, listed) : requireItem(chosen);
  const std::optional<Date> occurrence = occurrenceOf(item, listed);
  const Date now = clock_.now();
  std::optional<ResolvedDate> date;
  if (const auto resolved = DateResolver::resolve(phrase, now, calendar_)) {
    // An event keeps its time of day and length when the date has no time
    // (the item store's rule); other kinds keep their due time here.
    date = item.isEvent() ? *resolved : keepTimeOfDay(*resolved, item);
  } else if (const auto duration = DateResolver::duration(phrase)) {
    // A bare duration ("1h", as a refused snooze of an event suggests)
    // counts from now, as a snooze does; an event keeps its length.
    date = fromNow(*duration, phrase, now);
  }
  if (!date)
    return textReply("Move to when? Try: move " + numberText(n, "2") + " fri 4pm");

  const std::string note = changedElsewhere(n, item);
  PavItem updated;
  if (occurrence) {
    updated = updateOccurrence(item, movedEvent(item, *date), *occurrence);
    store_.touchListEntry(updated.id, updated.lastModified);
  } else {
    updated = items_.reschedule(item.id, *date);
    store_.touchListEntry(updated.id, updated.lastModified);
    pushUndo(undo::Update{item});
  }
  changed();

  ResolvedDate shown = *date;
  if (item.isEvent() && updated.start) {
    shown.start = *updated.start;
    shown.end = updated.allDay ? std::nullopt : updated.end;
    shown.hasTime = !updated.allDay;
    shown.matchedText.clear();
  }
  return about("\u27A1\uFE0F " + item.title + " moved to " +
                   ReplyFormatter::when(shown, now, calendar_) + "." + note,
               item.id);
}

EngineReply Engine::snooze(std::optional<std::int64_t> n, const std::string& phrase,
                           const std::optional<std::string>& replyTo,
                           const std::optional<EngineRef>& ref, bool ofAlarm) {
  const EngineRef chosen = ref ? *ref : target(n, replyTo);
  const PavItem item = requireItem(chosen);
  const Date now = clock_.now();
  if (item.isEvent()) {
    // Answering an alert about the event: remind again instead of moving it.
    if (!n && (replyTo == item.id || lastAlertItemID_ == item.id))
      return reRemind(item, phrase, now);
    return textReply("\U0001F4C5 Events can't be snoozed; try move " + numberText(n, "N") + " " +
                     phrase + ".");
  }

  const std::optional<ResolvedDate> date = newDateFor(item, phrase, now);
  if (!date)
    return textReply("Snooze until when? Try: snooze 1h, snooze tomorrow, snooze mon.");

  const std::string note = changedElsewhere(n, item);
  std::map<std::string, std::string> passed;
  if (ofAlarm)
    passed[chosen.encode()] = entryState(chosen);
  const PavItem updated = items_.reschedule(item.id, *date);
  store_.touchListEntry(updated.id, updated.lastModified);
  pushUndo(undo::Update{item}, std::nullopt, std::move(passed));
  changed();
  return about("\U0001F4A4 " + item.title + " moved to " +
                   ReplyFormatter::when(*date, now, calendar_) + "." + note,
               item.id);
}

std::optional<ResolvedDate> Engine::newDateFor(const PavItem& item, const std::string& phrase,
                                               Date now) const {
  // A duration counts from now, not from the old due time; the item's time
  // of day is not kept.
  if (const auto duration = DateResolver::duration(phrase)) {
    if (auto later = fromNow(*duration, phrase, now))
      return later;
  }
  const auto resolved = DateResolver::resolve(phrase, now, calendar_);
  if (!resolved)
    return std::nullopt;
  // An event keeps its time of day and length when the date has no time
  // (the item store's rule); other kinds keep their due time here.
  return item.isEvent() ? *resolved : keepTimeOfDay(*resolved, item);
}

std::optional<ResolvedDate> Engine::fromNow(const DateDuration& duration,
                                            const std::string& phrase, Date now) const {
  const auto start = DateResolver::adding(duration, now, calendar_);
  if (!start)
    return std::nullopt;
  return ResolvedDate{*start, std::nullopt, true, phrase};
}

EngineReply Engine::reRemind(const PavItem& event, const std::string& phrase, Date now) {
  std::optional<Date> fireAt;
  if (const auto duration = DateResolver::duration(phrase)) {
    if (const auto later = fromNow(*duration, phrase, now))
      fireAt = later->start;
  } else if (const auto resolved = DateResolver::resolve(phrase, now, calendar_)) {
    fireAt = resolved->hasTime
                 ? std::optional<Date>(resolved->start)
                 : calendar_.settingTime(resolved->start, ResolvedCapture::defaultReminderHour, 0);
  }
  if (!fireAt || !(*fireAt > now))
    return textReply("Snooze until when? Try: snooze 10m, snooze 1h.");
  store_.addAlertSnooze(event.id, *fireAt);
  changed();
  return about("\U0001F4A4 I'll remind you about " + event.title + " again at " +
                   ReplyFormatter::time(*fireAt, calendar_) + ".",
               event.id);
}

// ---- Delete, edit and reclassify ----

EngineReply Engine::askDelete(std::optional<std::int64_t> n, const std::optional<EngineRef>& ref) {
  const EngineRef chosen = ref ? *ref : target(n, std::nullopt);
  // A line of a repeating event stands for the occurrence it showed.
  const std::optional<Date> occurrence =
      !ref && n && chosen.isItem() ? listedOccurrence(*n) : std::nullopt;
  std::string title;
  switch (chosen.which) {
    case EngineRef::Case::bookmark: {
      const auto bookmark = store_.bookmark(chosen.row);
      title = bookmark ? bookmark->displayTitle() : "that link";
      break;
    }
    case EngineRef::Case::note:
      title = "that note";
      break;
    case EngineRef::Case::item: {
      const auto item = items_.item(chosen.id, occurrence);
      title = item ? item->title : "that item";
      break;
    }
  }
  pending_ = pending::Delete{chosen, title, occurrence};
  return textReply("\U0001F5D1 Delete " + title + "? (yes / no)");
}

EngineReply Engine::edit(std::int64_t n, const std::string& text) {
  if (text::trimWhitespaceAndNewlines(text).empty())
    return textReply("Try: edit " + std::to_string(n) + " new text");
  const EngineRef old = target(n, std::nullopt);
  // A line of a repeating event stands for the occurrence it showed: that
  // occurrence gives way to the new entry.
  const std::optional<Date> occurrence = old.isItem() ? listedOccurrence(n) : std::nullopt;
  const Date now = clock_.now();
  const CaptureGuess guess =
      classifier_.classify(text, now, store_.recentCorrections(kCorrectionsForCapture));
  const ResolvedCapture capture = ResolvedCapture::resolve(guess, now, calendar_);
  if (capture.kind() == ItemKind::event && !capture.date) {
    return textReply("\U0001F4C5 An event needs a day or time, like: edit " + std::to_string(n) +
                     " " + capture.title() + " fri 1pm");
  }

  const EngineSnapshot before =
      occurrence ? EngineSnapshot::ofItem(readItem(old.id, occurrence)) : snapshot(old);
  // The new text may save the link being edited again, which merges into
  // its very row: undo writes the row back as it is now.
  const std::optional<Bookmark> oldBookmark = bookmarkOf(old);
  // The line as listed, for the new entry to take its place (the list may
  // run out while the edit is saved).
  const std::optional<ListEntry> row = store_.listEntry(n, now, listLifetime, channel_);
  const std::vector<std::int64_t> lines =
      row ? store_.listNumbers(*row, channel_) : std::vector<std::int64_t>{};
  removeToReplace(old, occurrence);
  const EngineReply saved = saveInPlaceOf(
      before, oldBookmark, capture, text, std::nullopt, [&] { bringBack(before, "edit"); }, lines);
  if (row && lastCapture_)
    relist(*row, lastCapture_->ref, capture.kind());
  EngineReply reply = textReply("\u270F\uFE0F " + saved.text);
  reply.itemID = saved.itemID;
  return reply;
}

void Engine::relist(const ListEntry& row, const EngineRef& made, ItemKind kind) {
  try {
    store_.replaceListEntry(row, lineNaming(made, kind), channel_);
  } catch (const std::exception& error) {
    CoreLog::record("number the edited entry in the last list", CoreLog::engine(), error);
  }
}

ListEntry Engine::lineNaming(const EngineRef& ref, ItemKind kind) {
  if (ref.isItem()) {
    if (auto item = items_.item(ref.id))
      return NumberedList::contextRow(0, EngineEntry::ofItem(std::move(*item)));
  }
  return ListEntry{0, ref.encode(), std::string(rawValue(kind)), std::nullopt, std::nullopt};
}

std::optional<Bookmark> Engine::bookmarkOf(const EngineRef& ref) {
  if (!ref.isBookmark())
    return std::nullopt;
  return store_.bookmark(ref.row);
}

EngineReply Engine::saveInPlaceOf(const EngineSnapshot& old,
                                  const std::optional<Bookmark>& oldBookmark,
                                  const ResolvedCapture& capture, const std::string& text,
                                  const std::optional<std::string>& sourceGUID,
                                  const std::function<void()>& putBack,
                                  const std::vector<std::int64_t>& lines) {
  EngineReply saved;
  SavedRow row;
  try {
    saved = save(capture, text, sourceGUID, row);
  } catch (const UndoNotRecorded&) {
    // The new entry is saved; only its undo row is missing.
    throw;
  } catch (...) {
    // Nothing may be lost: the old entry comes back before the failure is told.
    putBack();
    throw;
  }
  if (lastCapture_)
    saved.change = replaceCreateRow(old, oldBookmark, lastCapture_->ref, row, lines);
  return saved;
}

std::int64_t Engine::replaceCreateRow(const EngineSnapshot& old,
                                      const std::optional<Bookmark>& oldBookmark,
                                      const EngineRef& made, const SavedRow& saved,
                                      const std::vector<std::int64_t>& lines) {
  const auto takeOut = [&] {
    try {
      store_.withdrawUndo(saved.id);
    } catch (const std::exception& error) {
      CoreLog::record("remove the create row of an edit", CoreLog::engine(), error);
    }
  };
  std::int64_t id = 0;
  try {
    // Of a link saved before, the lines that named it before the edit stay
    // its own when the edit is taken back.
    id = pushUndo(
        undo::Replace{old, made, saved.savedBefore,
                      saved.savedBefore ? lines : std::vector<std::int64_t>{}, oldBookmark},
        made);
  } catch (const UndoNotRecorded&) {
    // Undoing only the new entry's creation would not bring the old one
    // back: the edit as a whole cannot be undone.
    takeOut();
    throw;
  }
  takeOut();
  return id;
}

void Engine::removeToReplace(const EngineRef& ref, std::optional<Date> occurrence) {
  try {
    if (occurrence)
      items_.deleteItem(ref.id, occurrence);
    else
      deleteEntry(ref, false);
  } catch (const CalendarStoreError& refused) {
    if (!refused.refusal())
      throw;
    throw CalendarStoreError(*refused.refusal(), kRefusedChange);
  }
}

std::optional<std::string> Engine::bringBack(const EngineSnapshot& old,
                                             std::string_view operation) {
  try {
    return restore(old);
  } catch (const std::exception& error) {
    CoreLog::record("restore the entry of a failed " + std::string(operation), CoreLog::engine(),
                    error);
    return std::nullopt;
  }
}

EngineReply Engine::reclassify(ItemKind kind) {
  if (!lastCapture_)
    return textReply("Nothing to fix yet.");
  const LastCapture last = *lastCapture_;
  if (kind == last.capture.kind()) {
    return textReply(std::string("It's already ") + (kind == ItemKind::event ? "an" : "a") + " " +
                     std::string(rawValue(kind)) + ".");
  }
  const Date now = clock_.now();
  CaptureGuess guess = last.capture.guess;
  guess.kind = kind;
  const ResolvedCapture capture = ResolvedCapture::resolve(guess, now, calendar_);
  if (capture.kind() == ItemKind::event && !capture.date) {
    return textReply("\U0001F4C5 An event needs a day or time. Send it again with one, like: e " +
                     capture.title() + " fri 1pm");
  }
  if (capture.kind() == ItemKind::bookmark && !capture.guess.url)
    return textReply("There's no link in that one to bookmark.");

  // An entry deleted since has nothing left to fix: a link or note would
  // otherwise be replaced while deleted, and come back with an undo.
  requireLive(last.ref);
  const EngineSnapshot before = snapshot(last.ref);
  std::optional<Bookmark> oldBookmark = bookmarkOf(last.ref);
  if (last.savedBefore) {
    // The message saved a link saved already and made no entry: only what
    // it changed in the link is taken back, and the link stays saved.
    oldBookmark = store_.liveBookmark(last.ref.row);
    if (!oldBookmark)
      throw ItemStoreError::notFound();
    store_.restoreBookmarkFields(*last.savedBefore);
  } else {
    removeToReplace(last.ref, std::nullopt);
  }
  // A failure from here on brings the entry back and leaves the last capture
  // naming it, so that the user can try again.
  const auto putBack = [&] {
    if (last.savedBefore) {
      try {
        store_.restoreBookmarkFields(*oldBookmark);
        lastCapture_ = last;
      } catch (const std::exception& error) {
        CoreLog::record("write back the link of a failed reclassify", CoreLog::engine(), error);
        lastCapture_.reset();
      }
      return;
    }
    // A bookmark or note comes back as the same row, which the last capture
    // then names again; an item comes back under a new identifier.
    if (bringBack(before, "reclassify") && !last.ref.isItem())
      lastCapture_ = last;
    else
      lastCapture_.reset();
  };
  try {
    store_.addCorrection(Correction{last.text, last.capture.kind(), kind}, now);
  } catch (...) {
    putBack();
    throw;
  }
  lastCapture_.reset();
  // One undo takes the entry saved under its new kind out and brings the
  // entry as first saved back.
  return saveInPlaceOf(before, oldBookmark, capture, last.text, last.sourceGUID, putBack);
}

}  // namespace pavisk
