// The popover's actions that report whether they went through.

#include "app/app_log.hpp"
#include "app/app_model.hpp"

namespace pavisk {

// Wraps popover actions so the caller learns the outcome: a quick add that throws becomes false
// plus a reply with the reason, and deletions hand deletionSaved the engine call with the texts
// for success and failure.
bool AppModel::quickAddSaved(const std::string& text) {
  try {
    quickAdd(text);
    return true;
  } catch (const std::exception& error) {
    AppLog::record("quick add", AppLog::app(), error);
    lastReply = std::string("Couldn't save that: ") + error.what();
    // Otherwise an earlier action's undo would stand beside this failure.
    lastUndo = std::nullopt;
    return false;
  }
}

void AppModel::snooze(const PavItem& item, const std::string& phrase) {
  snoozeSaved(item, phrase);
}

void AppModel::deleteItem(const PavItem& item) {
  deleteItemSaved(item);
}

bool AppModel::deleteBookmarkSaved(const Bookmark& bookmark) {
  const std::int64_t id = bookmark.id;
  dropBookmark(id);
  // The lambda captures the id by value, so it doesn't depend on the caller's bookmark.
  return deletionSaved([id](Engine& engine) { return engine.deleteDashboardBookmark(id); },
                       "🗑 Deleted that link", "Couldn't delete that link: ", "delete bookmark");
}

bool AppModel::deleteNoteSaved(const InboxNote& note) {
  const std::int64_t id = note.id;
  dropNote(id);
  return deletionSaved([id](Engine& engine) { return engine.deleteDashboardNote(id); },
                       "🗑 Deleted that note", "Couldn't delete that note: ", "delete note");
}

}  // namespace pavisk
