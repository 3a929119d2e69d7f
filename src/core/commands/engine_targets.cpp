// Which entry an item action means, and whether it changed elsewhere since
// the list that named it was shown.

#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

EngineRef Engine::target(std::optional<std::int64_t> number,
                         const std::optional<std::string>& replyTo) {
  if (number) {
    // A number names its list row or nothing: the other ways are not tried.
    const auto row = store_.listEntry(*number, clock_.now(), listLifetime, channel_);
    if (!row) {
      throw TargetError("No item " + std::to_string(*number) +
                        " in your last list (numbers expire after 30 minutes). Send today for a "
                        "fresh one.");
    }
    return decode(row->itemID);
  }
  if (replyTo)
    return decode(*replyTo);
  if (lastAlertItemID_)
    return EngineRef::item(*lastAlertItemID_);
  if (lastCapture_)
    return lastCapture_->ref;
  throw TargetError("Which one? Send today, then e.g. done 2.");
}

std::string Engine::changedElsewhere(std::optional<std::int64_t> number, const PavItem& item) {
  if (!number || !item.lastModified)
    return "";
  std::optional<ListEntry> row;
  try {
    row = store_.listEntry(*number, clock_.now(), listLifetime, channel_);
  } catch (const std::exception&) {
    // Without the list row there is nothing to compare; the action goes on.
    return "";
  }
  if (!row || !row->lastModified)
    return "";
  if (item.lastModified->secondsSince(*row->lastModified) > 1) {
    return " (It was changed on another device after your list, so this used the latest "
           "version.)";
  }
  return "";
}

std::optional<Date> Engine::listedOccurrence(std::int64_t number) {
  const auto row = store_.listEntry(number, clock_.now(), listLifetime, channel_);
  return row ? row->occurrenceStart : std::nullopt;
}

PavItem Engine::requireItem(const EngineRef& ref) {
  if (!ref.isItem())
    throw TargetError("That only works on reminders and events.");
  auto item = items_.item(ref.id);
  if (!item)
    throw ItemStoreError::notFound();
  return std::move(*item);
}

}  // namespace pavisk
