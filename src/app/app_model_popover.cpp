// The popover's actions that report whether they went through.

#include "app/app_log.hpp"
#include "app/app_model.hpp"

namespace pavisk {

bool AppModel::quickAddSaved(const std::string& text) {
  try {
    quickAdd(text);
    return true;
  } catch (const std::exception& error) {
    AppLog::record("quick add", AppLog::app(), error);
    lastReply = std::string("Couldn't save that: ") + error.what();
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

}  // namespace pavisk
