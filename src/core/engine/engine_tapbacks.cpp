// Tapbacks: a reaction on one of the program's replies in the self-chat acts
// on the entry the reply was about. A dislike on a capture reply takes the
// capture back, a dislike on a merge reply takes the merge back, an emphasis
// gives the item high priority.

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

EngineReply Engine::tapback(TapbackAction action, const std::string& target) {
  report(UsageEvent::tapback(action));
  const EngineRef ref = decode(target);
  try {
    switch (action) {
      case TapbackAction::undoCapture:
        return removeCapture(ref);
      case TapbackAction::undoMerge:
        return removeMerge(ref);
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

EngineReply Engine::removeCapture(const EngineRef& ref) {
  std::optional<std::int64_t> rowID;
  // A kind fix saves its entry in place of the entry first saved: its row
  // names the entry it made as the one that replaced that one.
  std::optional<undo::Replace> replaced;
  // The newest row that records a save of the entry decides. A link saved
  // again (texted again, or saved by an edit or a kind fix) is named by the
  // replies of more than one message, and a dislike cannot tell whose it is:
  // it takes back none of them, also once the second save is undone.
  for (const auto& [id, json] : store_.undoEntries(channel_, undoRowsSearched)) {
    UndoAction action;
    try {
      action = decodeUndoAction(json);
    } catch (const std::exception&) {
      continue;  // a row this release cannot read is no capture's row
    }
    if (const auto* create = std::get_if<undo::Create>(&action); create && create->ref == ref) {
      if (!create->savedAgain)
        rowID = id;
      break;
    }
    if (const auto* replace = std::get_if<undo::Replace>(&action);
        replace && replace->newRef == ref) {
      if (!replace->savedBefore) {
        rowID = id;
        replaced = *replace;
      }
      break;
    }
    if (const auto* resaved = std::get_if<undo::UpdateBookmark>(&action);
        resaved && ref == EngineRef::bookmark(resaved->bookmark.id))
      break;
  }
  if (!rowID)
    return textReply("\U0001F44E That one was already changed, so I left it alone.");

  // A link or note removed since is as gone as a deleted item.
  if ((ref.isBookmark() && !store_.liveBookmark(ref.row)) ||
      (ref.isNote() && !store_.note(ref.row)))
    throw ItemStoreError::notFound();
  if (replaced)
    return takeBackReplacement(*rowID, *replaced);
  const std::string title = titleOf(ref);
  // The row goes before the deletion, so a second tapback on the same reply
  // finds nothing to take back.
  store_.popUndo(rowID, channel_);
  deleteEntry(ref, true);
  if (lastCapture_ && lastCapture_->ref == ref)
    lastCapture_.reset();
  changed();
  return textReply("\u21A9\uFE0F Removed " + title + ". Send undo to bring it back.");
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
  const PavItem saved = items_.update(raised, std::nullopt);
  pushUndo(undo::DashboardUpdate{item, saved, tags});
  changed();
  return EngineReply{"\u203C\uFE0F " + item.title + " is now high priority.", item.id, false,
                     false};
}

}  // namespace pavisk
