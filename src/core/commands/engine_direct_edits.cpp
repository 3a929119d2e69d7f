// Direct edits: the popover's and the dashboard's changes of one entry,
// made without a chat text. Each change is recorded in the undo log of the
// engine's channel, announced through the change notice and, for a new
// entry, counted by the usage hook, as a chat command's change would be.
//
// A change ends with its undo row, then the change notice. When the undo
// row cannot be written, pushUndo throws UndoNotRecorded: the change itself
// stands, the caller is told the error, and no change notice is sent.

#include <algorithm>
#include <string>
#include <utility>

#include "core/bookmarks/link_metadata_fetching.hpp"
#include "core/commands/undo_record.hpp"
#include "core/detect/link_detector.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "core/sync/item_store.hpp"
#include "model/item_store_error.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The dashboard reads every live bookmark at once; no user keeps more.
constexpr int kAllBookmarks = 10000;
// How much of an untitled note's text names it.
constexpr std::size_t kEditedNoteTitleLength = 40;
// What the dashboard's creations report as "via".
constexpr const char* kDashboard = "dashboard";

}  // namespace

// Turns a missing item into an exception, so callers can use the result unchecked. They call it
// before writing, because the copy it returns is the state that the undo row records.
PavItem Engine::readItem(const std::string& id, std::optional<Date> occurrenceStart) {
  auto item = items_.item(id, occurrenceStart);
  if (!item)
    throw ItemStoreError::notFound();
  return std::move(*item);
}

// Refuses events before anything is written. The undo row gets the item as read before the change,
// while the caller gets the updated one. Reopening an item (`done` false) skips noteCompleted but
// is still undoable.
PavItem Engine::setCompleted(const std::string& id, bool done) {
  const PavItem item = readItem(id, std::nullopt);
  if (item.isEvent())
    throw TargetError("Events can't be completed.");
  PavItem updated = items_.setCompleted(id, done);
  if (done)
    noteCompleted(id);
  pushUndo(undo::Update{item});
  changed();
  return updated;
}

// Changes one occurrence of an event and records its undo row, but leaves the change notice to the
// caller, which sends it once this returns. If pushUndo throws, that notice is therefore skipped.
PavItem Engine::updateOccurrence(const PavItem& item, const PavItem& edited, Date occurrenceStart) {
  const std::vector<std::string> tags = store_.tags(item.id);
  PavItem saved = items_.update(edited, occurrenceStart);
  // Undone by the occurrence's start after the change.
  pushUndo(undo::DashboardUpdate{item, saved, tags});
  return saved;
}

// Decides whether a change goes to a single occurrence. Anything but an event gives none, even
// with a start passed in; a start passed in wins for an event; a recurring event without one uses
// its own start. A one-off event, or one whose recurrence is unknown, gives none and is changed as
// a whole item.
std::optional<Date> Engine::occurrenceOf(const PavItem& item, std::optional<Date> occurrenceStart) {
  if (!item.isEvent())
    return std::nullopt;
  if (occurrenceStart)
    return occurrenceStart;
  return item.recurring.value_or(false) ? item.start : std::nullopt;
}

// Works on a copy and leaves the stored event alone. The new times need both the old start and the
// old end, so an event lacking either comes back unchanged.
PavItem Engine::movedEvent(const PavItem& event, const ResolvedDate& date) const {
  PavItem moved = event;
  if (!event.start || !event.end)
    return moved;
  const auto times =
      EventKitStore::movedEvent(*event.start, *event.end, event.allDay, date, calendar_);
  moved.start = times.start;
  moved.end = times.end;
  moved.allDay = times.allDay;
  return moved;
}

// The same occurrence start goes to the read and to the change, so the times being moved are those
// of the occurrence that is written.
PavItem Engine::reschedule(const std::string& id, const std::string& when,
                           std::optional<Date> occurrenceStart) {
  return rescheduled(readItem(id, occurrenceStart), when, occurrenceStart);
}

PavItem Engine::snoozeItem(const std::string& id, const std::string& when) {
  const PavItem item = readItem(id, std::nullopt);
  if (item.isEvent())
    throw TargetError("Events can't be snoozed; move them instead.");
  return rescheduled(item, when, std::nullopt);
}

// Shared by rescheduling and snoozing. The phrase is read before any write, so one that can't be
// read leaves the item and the undo log untouched.
PavItem Engine::rescheduled(const PavItem& item, const std::string& when,
                            std::optional<Date> occurrenceStart) {
  const std::optional<ResolvedDate> date = newDateFor(item, when, clock_.now());
  if (!date)
    throw TargetError("Couldn't read \u201C" + when + "\u201D. Try 1h, tomorrow or fri 4pm.");
  // A weekly event opened without an occurrence start is moved here at its own start; a reminder
  // or a one-off event falls through to the store's reschedule.
  if (const auto occurrence = occurrenceOf(item, occurrenceStart)) {
    PavItem saved = updateOccurrence(item, movedEvent(item, *date), *occurrence);
    changed();
    return saved;
  }
  PavItem updated = items_.reschedule(item.id, *date);
  pushUndo(undo::Update{item});
  changed();
  return updated;
}

// The blank check comes first, so an empty title is reported without the item being read. The
// trimmed title is what gets stored on both paths below.
PavItem Engine::retitle(const std::string& id, const std::string& title,
                        std::optional<Date> occurrenceStart) {
  const std::string trimmed = text::trimWhitespaceAndNewlines(title);
  if (trimmed.empty())
    throw TargetError("A title can't be empty.");
  const PavItem item = readItem(id, occurrenceStart);
  if (const auto occurrence = occurrenceOf(item, occurrenceStart)) {
    PavItem renamed = item;
    renamed.title = trimmed;
    PavItem saved = updateOccurrence(item, renamed, *occurrence);
    changed();
    return saved;
  }
  PavItem updated = items_.rename(id, trimmed);
  pushUndo(undo::Update{item});
  changed();
  return updated;
}

// The item is created first because the app's record, the tags and the undo row all need the id it
// is given.
PavItem Engine::createDashboardItem(const ResolvedCapture& capture) {
  PavItem item = items_.create(capture);
  store_.recordAppItem(item.id, item.externalID, item.kind, item.title, std::nullopt);
  store_.setTags(capture.guess.tags, item.id);
  pushUndo(undo::Create{EngineRef::item(item.id)});
  report(UsageEvent::itemCreated(item.kind, kDashboard));
  changed();
  return item;
}

// Builds the complete edited item from the one just read, so fields the write doesn't cover keep
// their values. The kind must match the stored one, since the branches below choose the fields to
// copy by it.
PavItem Engine::editDashboardItem(const std::string& id, std::optional<Date> occurrenceStart,
                                  const APIItemWrite& edit,
                                  const std::optional<APIItemWrite>& base) {
  const PavItem item = readItem(id, occurrenceStart);
  if (edit.kind != rawValue(item.kind))
    throw TargetError("An item's type can't be changed here.");
  const std::vector<std::string> tags = store_.tags(item.id);
  // With a base, the edit is rebased onto the item and tags as they are now; without one it is
  // applied as sent.
  const APIItemWrite write = base ? edit.rebased(*base, APIItemWrite(item, tags)) : edit;
  const std::vector<std::string> newTags = dashboardTags(write.tags);

  PavItem changedItem = item;
  changedItem.title = text::trimWhitespaceAndNewlines(write.title);
  // The same cleaned tags go into the notes here and into the store after the update. Changing one
  // without the other would make the two disagree.
  changedItem.notes = EventKitStore::notes(write.detail, newTags);
  if (item.isEvent()) {
    changedItem.start = write.start;
    changedItem.end = write.end;
    changedItem.allDay = write.allDay;
    changedItem.location = write.location;
  } else {
    changedItem.due = write.due;
    // A time flag that arrives without a due date is dropped.
    changedItem.dueHasTime = write.due ? write.dueHasTime : false;
    // A cleared flag lowers only a high priority: low and medium survive it.
    if (write.highPriority != (item.priority == Priority::high))
      changedItem.priority = write.highPriority ? Priority::high : Priority::none;
  }
  PavItem saved = items_.update(changedItem, occurrenceStart);
  store_.setTags(newTags, saved.id);
  // `tags` was read before setTags replaced them, so the row holds the old tags beside the old
  // item.
  pushUndo(undo::DashboardUpdate{item, saved, tags});
  changed();
  return saved;
}

// The item is read before it is deleted because both the undo snapshot and the title in the answer
// come from that copy.
Engine::DashboardDeletion Engine::deleteDashboardItem(const std::string& id,
                                                      std::optional<Date> occurrenceStart) {
  const PavItem item = readItem(id, occurrenceStart);
  items_.deleteItem(id, occurrenceStart);
  const auto undoID = pushUndo(undo::Delete{EngineSnapshot::ofItem(item)});
  changed();
  return DashboardDeletion{item.title, undoID};
}

// Without an id this adds a bookmark: the link is checked before its page is fetched, so an
// invalid or already saved link costs no fetch. With an id it edits the live bookmark, where a
// blank title becomes the untitled name of the link and an absent summary becomes empty text.
Bookmark Engine::saveDashboardBookmark(const APIBookmarkWrite& write,
                                       std::optional<std::int64_t> id) {
  if (!id)
    return addDashboardBookmark(write, dashboardLinkInfo(newDashboardBookmark(write)));

  const Url url = write.validURL(wholeLinkURL);
  const std::string title = text::trimWhitespaceAndNewlines(write.title);
  const auto found = store_.liveBookmark(*id);
  if (!found)
    throw ItemStoreError::notFound();
  Bookmark edited = store_.editBookmark(*id, url, title.empty() ? Bookmark::untitled(url) : title,
                                        write.summary.value_or(""), dashboardTags(write.tags));
  // `found` was read before the edit, so it still holds the old values.
  pushUndo(undo::UpdateBookmark{*found});
  changed();
  return edited;
}

// Returns the validated link, or throws when a live bookmark has an equal one.
Url Engine::newDashboardBookmark(const APIBookmarkWrite& write) {
  const Url url = write.validURL(wholeLinkURL);
  const auto live = store_.bookmarks(std::nullopt, std::nullopt, kAllBookmarks);
  if (std::any_of(live.begin(), live.end(), [&](const Bookmark& b) { return b.url == url; }))
    throw TargetError("That link is already saved. Edit its existing card instead.");
  return url;
}

// Without a fetcher, just the host is filled in, as the site, and the other details stay at their
// defaults.
LinkInfo Engine::dashboardLinkInfo(const Url& url) const {
  if (links_)
    return links_->fetch(url);
  LinkInfo info;
  info.site = url.host();
  return info;
}

Bookmark Engine::addDashboardBookmark(const APIBookmarkWrite& write, const LinkInfo& fetched) {
  // Checked again: another save of the link may have ended while the page
  // was on its way.
  const Url url = newDashboardBookmark(write);
  const LinkInfo info = savedLinkInfo(fetched);
  const std::string title = text::trimWhitespaceAndNewlines(write.title);
  const Date now = clock_.now();
  // What the user typed wins over what was fetched: a title of blanks falls back to the page's
  // own, and so does an absent or empty summary below.
  const std::optional<std::string> savedTitle =
      title.empty() ? info.title : std::optional<std::string>(title);
  const std::optional<std::string> summary =
      write.summary && !write.summary->empty() ? write.summary : info.summary;
  Bookmark saved = store_.saveBookmark(url, savedTitle, info.site, summary, info.imageURL,
                                       info.iconURL, dashboardTags(write.tags), std::nullopt, now);
  // A summary time keeps the on-device summary queue from rewriting what the
  // user typed.
  store_.updateSummary(saved.id, std::nullopt, now);
  pushUndo(undo::Create{EngineRef::bookmark(saved.id)});
  report(UsageEvent::itemCreated(ItemKind::bookmark, kDashboard));
  changed();
  return saved;
}

// The bookmark is read first for the title in the answer. Its undo snapshot is made from the id
// alone, whereas an item's is made from the whole item.
Engine::DashboardDeletion Engine::deleteDashboardBookmark(std::int64_t id) {
  const auto bookmark = store_.liveBookmark(id);
  if (!bookmark)
    throw ItemStoreError::notFound();
  store_.deleteBookmark(id, clock_.now());
  const auto undoID = pushUndo(undo::Delete{EngineSnapshot::bookmark(id)});
  changed();
  return DashboardDeletion{bookmark->displayTitle(), undoID};
}

// Adds a note without an id and rewrites one with it. A title of blanks counts as none, and either
// part may be missing but not both: the text "  " with the title " Plan " gives an empty body
// headed "Plan".
InboxNote Engine::saveDashboardNote(const std::string& text,
                                    const std::optional<std::string>& title,
                                    std::optional<std::int64_t> id) {
  const std::string body = text::trimWhitespaceAndNewlines(text);
  std::optional<std::string> heading;
  if (title) {
    std::string t = text::trimWhitespaceAndNewlines(*title);
    if (!t.empty())
      heading = std::move(t);
  }
  if (body.empty() && !heading)
    throw TargetError("The note is empty.");

  std::optional<InboxNote> note;
  if (!id) {
    note = store_.addNote(body, heading, std::nullopt, clock_.now());
    report(UsageEvent::itemCreated(ItemKind::note, kDashboard));
  } else {
    if (!store_.note(*id))
      throw ItemStoreError::notFound();
    store_.updateNote(*id, body, heading);
    // Read back so that the caller gets the note as stored. It is checked again, since the earlier
    // check says nothing about the note after the update.
    note = store_.note(*id);
    if (!note)
      throw ItemStoreError::notFound();
  }
  changed();
  return std::move(*note);
}

Engine::DashboardDeletion Engine::deleteDashboardNote(std::int64_t id) {
  const auto note = store_.note(id);
  if (!note)
    throw ItemStoreError::notFound();
  store_.deleteNote(id, clock_.now());
  const auto undoID = pushUndo(undo::Delete{EngineSnapshot::note(id)});
  changed();
  // An untitled note is named by the first 40 graphemes of its text; counting graphemes keeps an
  // emoji or an accented letter from being cut in half.
  const std::string title = note->title && !note->title->empty()
                                ? *note->title
                                : text::graphemePrefix(note->text, kEditedNoteTitleLength);
  return DashboardDeletion{title, undoID};
}

// The row is taken by its id and the engine's channel, and taking it removes it, so a second
// request with the same id gets the error below. A missing row and one that can't be decoded are
// reported alike.
EngineReply Engine::undoDashboard(std::int64_t id) {
  const auto row = store_.takeUndo(id, channel_);
  std::optional<UndoAction> action;
  if (row) {
    try {
      action = decodeUndoAction(row->beforeJSON);
    } catch (const std::exception&) {
      // Taken out of the log all the same: it can never be carried out.
    }
  }
  if (!action)
    throw TargetError("This undo is no longer available.");
  EngineReply reply = performTaken(*action, *row);
  changed();
  return reply;
}

}  // namespace pavisk
