#include "platform/calendar/item_files.hpp"

#include <optional>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/item_components.hpp"
#include "platform/calendar/item_writer.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

ItemFiles::ItemFiles(std::filesystem::path root) : root_(std::move(root)) {}

ics::Component ItemFiles::load(const std::string& rel) const {
  std::optional<std::string> text = readSmallFile(root_ / rel);
  if (!text) {
    throw CalendarStoreError(CalendarStoreErrorCode::notFound,
                             "The item's file " + rel + " is gone.");
  }
  std::string error;
  std::optional<ics::Component> doc = ics::parse(*text, &error);
  if (!doc) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             "The item's file " + rel + " cannot be read: " + error);
  }
  return std::move(*doc);
}

void ItemFiles::write(const std::string& rel, ics::Component doc) const {
  addMissingTimezones(doc);
  try {
    writeFileAtomically(root_ / rel, ics::serialize(doc));
  } catch (const std::exception& e) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             std::string("Could not save the item: ") + e.what());
  }
}

void ItemFiles::remove(const std::string& rel) const {
  try {
    removeFileDurably(root_ / rel);
  } catch (const std::exception& e) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             std::string("Could not remove the item: ") + e.what());
  }
}

std::string ItemFiles::newFileName(const std::string& collection, const std::string& uid) const {
  std::string stem = itemFileStem(uid);
  std::string rel = collection + "/" + stem + ".ics";
  while (std::filesystem::exists(root_ / rel)) {
    rel = collection + "/" + stem + "-" + randomHex(6) + ".ics";
  }
  return rel;
}

void ItemFiles::move(const std::string& rel, const ics::Component& rest, const std::string& newRel,
                     ics::Component moved) const {
  addMissingTimezones(moved);
  try {
    writeFileAtomically(root_ / newRel, ics::serialize(moved));
    if (holdsItems(rest)) {
      writeFileAtomically(root_ / rel, ics::serialize(rest));
    } else {
      removeFileDurably(root_ / rel);
    }
  } catch (const std::exception& e) {
    throw CalendarStoreError(CalendarStoreErrorCode::io,
                             std::string("Could not move the item: ") + e.what());
  }
}

}  // namespace pavisk::calendar_detail
