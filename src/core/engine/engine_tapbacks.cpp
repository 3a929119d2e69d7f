// Tapbacks: a reaction on one of the program's replies in the self-chat acts
// on the entry the reply was about. A dislike on a capture reply takes back
// the change the reply confirms, a dislike on a merge reply the merge, each
// only while that change stands (Engine::changeStands); an emphasis gives the
// item high priority.

#include <exception>
#include <string>

#include "core/commands/undo_record.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "model/item_store_error.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

EngineReply Engine::tapback(TapbackAction action, const std::string& target,
                            std::optional<std::int64_t> change) {
  report(UsageEvent::tapback(action));
  const EngineRef ref = decode(target);
  try {
    switch (action) {
      case TapbackAction::undoCapture:
        return removeCapture(ref, change);
      case TapbackAction::undoMerge:
        return removeMerge(ref, change);
      case TapbackAction::important:
        return makeImportant(ref);
    }
    return textReply("");
  } catch (const std::exception& error) {
    const auto* storeError = dynamic_cast<const ItemStoreError*>(&error);
    if (storeError && storeError->code() == ItemStoreError::Code::notFound)
      return textReply("That one is already gone.");
    return textReply("\u26A0\uFE0F " + describeError(error));
  }
}

std::optional<Engine::FoundRow> Engine::undoRow(std::int64_t id) {
  for (const auto& [rowID, json] : store_.undoEntries(channel_, undoRowsSearched)) {
    if (rowID != id)
      continue;
    try {
      return FoundRow{rowID, decodeUndoAction(json)};
    } catch (const std::exception&) {
      return std::nullopt;  // a row this release cannot read is no capture's row
    }
  }
  return std::nullopt;
}

namespace {

// Whether a row of an earlier release, which does not say what it saved,
// records a save of `ref`: its creation, an edit or kind fix into it, or a
// save of a link saved already.
bool savesEntry(const UndoAction& action, const EngineRef& ref) {
  if (const auto* create = std::get_if<undo::Create>(&action))
    return create->ref == ref;
  if (const auto* replace = std::get_if<undo::Replace>(&action))
    return replace->newRef == ref;
  if (const auto* resaved = std::get_if<undo::UpdateBookmark>(&action))
    return ref == EngineRef::bookmark(resaved->bookmark.id);
  return false;
}

}  // namespace

std::optional<Engine::FoundRow> Engine::captureRow(const EngineRef& ref) {
  const std::string named = ref.encode();
  for (const auto& [id, json] : store_.undoEntries(channel_, undoRowsSearched)) {
    UndoAction action;
    try {
      action = decodeUndoAction(json);
    } catch (const std::exception&) {
      continue;  // a row this release cannot read is no capture's row
    }
    // A row that says what its message saved, or a row of an earlier
    // release by its shape. A row that saved nothing (a dislike's, say) is
    // passed over.
    const std::optional<UndoChange> change = store_.undoChange(id);
    if (change ? change->saved != named : !savesEntry(action, ref))
      continue;
    // The newest save of the entry decides. A link saved again is named by
    // the replies of both messages that saved it, and a reply that does not
    // say which it is cannot be told from the other: it takes back neither.
    if (const auto* create = std::get_if<undo::Create>(&action); create && create->ref == ref)
      return create->savedAgain ? std::nullopt : std::optional(FoundRow{id, action});
    if (const auto* replace = std::get_if<undo::Replace>(&action);
        replace && replace->newRef == ref)
      return replace->savedBefore ? std::nullopt : std::optional(FoundRow{id, action});
    return std::nullopt;
  }
  return std::nullopt;
}

void Engine::requireLive(const EngineRef& ref) {
  switch (ref.which) {
    case EngineRef::Case::item:
      if (!items_.item(ref.id))
        throw ItemStoreError::notFound();
      return;
    case EngineRef::Case::bookmark:
      if (!store_.liveBookmark(ref.row))
        throw ItemStoreError::notFound();
      return;
    case EngineRef::Case::note:
      if (!store_.note(ref.row))
        throw ItemStoreError::notFound();
      return;
  }
}

EngineReply Engine::removeCapture(const EngineRef& ref, std::optional<std::int64_t> change) {
  constexpr const char* kLeftAlone = "\U0001F44E That one was already changed, so I left it alone.";
  const std::optional<FoundRow> row = change ? undoRow(*change) : captureRow(ref);
  if (!row)
    return textReply(kLeftAlone);
  requireLive(ref);
  if (!changeStands(row->id, row->action))
    return textReply(kLeftAlone);

  if (const auto* replaced = std::get_if<undo::Replace>(&row->action);
      replaced && replaced->newRef == ref)
    return takeBackReplacement(row->id, *replaced);
  if (const auto* resaved = std::get_if<undo::UpdateBookmark>(&row->action);
      resaved && ref == EngineRef::bookmark(resaved->bookmark.id))
    return takeBackResave(row->id, *resaved);
  const auto* created = std::get_if<undo::Create>(&row->action);
  if (!created || !(created->ref == ref))
    return textReply(kLeftAlone);
  const std::string title = titleOf(ref);
  // The row goes before the deletion, so a second tapback on the same reply
  // finds nothing to take back.
  store_.popUndo(row->id, channel_);
  deleteEntry(ref, true);
  if (lastCapture_ && lastCapture_->ref == ref)
    lastCapture_.reset();
  changed();
  return textReply("\u21A9\uFE0F Removed " + title + ". Send undo to bring it back.");
}

// As undo takes a link saved again back (its title, tags and summary as they
// were before), with an undo row that writes them back as the message left
// them.
EngineReply Engine::takeBackResave(std::int64_t rowID, const undo::UpdateBookmark& resaved) {
  const std::optional<Bookmark> left = store_.liveBookmark(resaved.bookmark.id);
  if (!left)
    throw ItemStoreError::notFound();
  store_.popUndo(rowID, channel_);
  store_.restoreBookmarkFields(resaved.bookmark);
  if (lastCapture_ && lastCapture_->savedBefore &&
      lastCapture_->ref == EngineRef::bookmark(resaved.bookmark.id))
    lastCapture_.reset();
  changed();
  pushUndo(undo::UpdateBookmark{*left});
  return textReply("\u21A9\uFE0F " + resaved.bookmark.displayTitle() +
                   " is back as it was. Send undo to bring the change back.");
}

// As undo takes a replacement back (the entry that replaced another goes, the
// other comes back), with an undo row that replaces it again. Nothing
// changes when the entry that replaced the other is gone (not found); the
// entry first saved comes back before the other goes, so that a failure
// between the two loses neither.
EngineReply Engine::takeBackReplacement(std::int64_t rowID, const undo::Replace& replaced) {
  const EngineSnapshot made = snapshot(replaced.newRef);
  const std::optional<Bookmark> madeBookmark = bookmarkOf(replaced.newRef);
  // A link the fix left saved (a link saved before the message it fixed)
  // stays saved when the fix is made again: the row below writes it back as
  // it is now rather than deleting it.
  const std::optional<Bookmark> keptSaved = replaced.old.which == EngineSnapshot::Case::bookmark
                                                ? store_.liveBookmark(replaced.old.row)
                                                : std::nullopt;
  const Restored back = restoreReplaced(replaced);
  // The row goes before the deletion, so a second tapback on the same reply
  // finds nothing to take back.
  store_.popUndo(rowID, channel_);
  takeAwayReplacement(replaced);
  if (lastCapture_ && lastCapture_->ref == replaced.newRef)
    lastCapture_.reset();
  relistBack(replaced, back);
  changed();
  pushUndo(undo::Replace{made, back.ref, keptSaved, {}, madeBookmark});
  return textReply("\u21A9\uFE0F Restored " + back.title +
                   " as first saved. Send undo to bring the change back.");
}

EngineReply Engine::makeImportant(const EngineRef& ref) {
  const PavItem item = requireItem(ref);
  if (item.isEvent())
    return textReply("\U0001F4C5 " + item.title +
                     " is an event, and events don't have a priority.");
  if (item.priority == Priority::high)
    return textReply("\u203C\uFE0F " + item.title + " is already high priority.");

  PavItem raised = item;
  raised.priority = Priority::high;
  const std::vector<std::string> tags = store_.tags(item.id);
  // The priority is no part of what a message saved: a change that left
  // the item so still stands.
  const std::string before = entryState(ref);
  const PavItem saved = items_.update(raised, std::nullopt);
  pushUndo(undo::DashboardUpdate{item, saved, tags}, std::nullopt, {{ref.encode(), before}});
  changed();
  return EngineReply{"\u203C\uFE0F " + item.title + " is now high priority.", item.id, false,
                     false};
}

}  // namespace pavisk
