// Accounts and calendars as readers and writers see them: a collection's
// information with whether it takes changes now (its folder can be written
// and neither the settings nor the calendar program's configuration mark it
// read-only), the refusal that says why not, the default calendars for new
// events and reminders (the settings', else the one the other programs'
// configuration names, else the first that takes them) and the calendar a
// save goes to. Making, naming and changing collections is
// vdir_calendar_store_collections.cpp's.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/paths.hpp"
#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/vdir_calendar_store_impl.hpp"

namespace pavisk {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failNoCalendar(const std::string& id) {
  fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
}

}  // namespace

// A collection as the index has it, but that it allows changes only when
// its folder can be written and the calendar program's configuration
// does not mark it read-only: both are looked at now, each time.
std::optional<CalendarInfo> VdirCalendarStore::Impl::calendarInfoLocked(
    const std::string& id) const {
  std::optional<CalendarInfo> info = index.calendarInfo(id);
  if (info && info->allowsContentModifications) {
    info->allowsContentModifications =
        !khalMarksReadOnlyLocked(id) && paths::canWriteFolder(options.root / id);
  }
  return info;
}

bool VdirCalendarStore::Impl::khalMarksReadOnlyLocked(const std::string& id) const {
  const fs::path folder = options.root / id;
  const std::vector<calendar_detail::ClientFolder>& marked = khalConfig.current().readOnly;
  return std::any_of(marked.begin(), marked.end(),
                     [&](const calendar_detail::ClientFolder& f) { return f.names(folder); });
}

// Throws readOnly when the calendar allows no changes, saying what could
// not be done: naming the calendar when the settings or the calendar
// program's configuration mark it read-only, else its folder and what
// stands in the way, in the system's words (as a write there would have
// failed).
void VdirCalendarStore::Impl::failIfReadOnlyLocked(const std::optional<CalendarInfo>& info,
                                                   RefusedWrite refused) const {
  if (!info || info->allowsContentModifications) {
    return;
  }
  WriteRefusal why;
  const std::optional<CalendarInfo> marked = index.calendarInfo(info->identifier);
  if (marked && marked->allowsContentModifications &&
      !khalMarksReadOnlyLocked(info->identifier)) {
    const fs::path folder = options.root / info->identifier;
    // A folder whose mode refuses writes that this process could make
    // anyway (root) is refused as for its owner.
    const int cause = ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno : EACCES;
    why.folder = folder.string();
    why.cause = std::generic_category().message(cause);
  } else {
    why.title = info->title;
  }
  throw CalendarStoreError(why, refused);
}

// The default calendar the settings name, when it takes items of type `t`.
std::optional<std::string> VdirCalendarStore::Impl::settingsDefaultLocked(EntityType t) const {
  if (std::optional<std::string> id = settings.defaultCalendar(t)) {
    std::optional<CalendarInfo> info = calendarInfoLocked(*id);
    if (info && info->entityType == t && info->allowsContentModifications) {
      return id;
    }
  }
  return std::nullopt;
}

// Whether a collection holds nothing yet and has no type of its own: it
// takes the first items of either type.
bool VdirCalendarStore::Impl::untypedAndEmptyLocked(const std::string& id) const {
  auto c = index.collections().find(id);
  return c != index.collections().end() && !c->second.settings.entityType &&
         c->second.reminders == 0 && c->second.events == 0;
}

// Whether new items of type `t` may go to collection `id`.
bool VdirCalendarStore::Impl::takesNewLocked(const std::string& id, EntityType t) const {
  std::optional<CalendarInfo> info = calendarInfoLocked(id);
  return info && info->allowsContentModifications &&
         (info->entityType == t || untypedAndEmptyLocked(id));
}

// The collection the calendar program's (events) or the todo program's
// (reminders) configuration names as its default, when it is in this
// folder and takes new items of type `t`.
std::optional<std::string> VdirCalendarStore::Impl::clientDefaultLocked(EntityType t) const {
  const std::optional<calendar_detail::ClientDefault>& named =
      (t == EntityType::event ? khalConfig : todomanConfig).current().defaultCollection;
  if (!named) {
    return std::nullopt;
  }
  std::vector<std::string> matches;
  for (const auto& [id, c] : index.collections()) {
    const fs::path folder = options.root / id;
    bool match = false;
    if (named->folder) {
      std::error_code ec;
      match = fs::equivalent(*named->folder, folder, ec);
    } else if (t == EntityType::reminder) {
      // As the todo program finds a list: by its name in any letter case.
      match = ics::upperAscii(c.settings.title) == ics::upperAscii(named->name);
    } else {
      match = c.settings.title == named->name || folder.filename() == named->name;
    }
    if (match) {
      matches.push_back(id);
    }
  }
  if (matches.size() > 1 && t == EntityType::reminder) {
    // Several lists differ in letter case only: the exact name decides.
    std::erase_if(matches, [&](const std::string& id) {
      return index.collections().at(id).settings.title != named->name;
    });
  }
  if (matches.size() == 1 && takesNewLocked(matches.front(), t)) {
    return matches.front();
  }
  return std::nullopt;
}

// The default calendar for new items of type `t`: the one the settings
// name, else the one the other programs' configuration names, else the
// first in the folder's order that takes them.
std::optional<std::string> VdirCalendarStore::Impl::defaultLocked(EntityType t) const {
  if (std::optional<std::string> id = settingsDefaultLocked(t)) {
    return id;
  }
  if (std::optional<std::string> id = clientDefaultLocked(t)) {
    return id;
  }
  for (const auto& [id, c] : index.collections()) {
    std::optional<CalendarInfo> info = calendarInfoLocked(id);
    if (info && info->entityType == t && info->allowsContentModifications) {
      return id;
    }
  }
  return std::nullopt;
}

// The default calendar of an entity type, as a reader sees it.
std::optional<CalendarInfo> VdirCalendarStore::Impl::defaultCalendarInfo(EntityType t) const {
  std::lock_guard lock(mutex);
  if (!access.canRead(t)) {
    return std::nullopt;
  }
  refreshForReadLocked();
  std::optional<std::string> id = defaultLocked(t);
  std::optional<CalendarInfo> info = id ? calendarInfoLocked(*id) : std::nullopt;
  if (info) {
    info->entityType = t;  // an empty collection takes either
  }
  return info;
}

void VdirCalendarStore::Impl::requireCollectionLocked(const std::string& id) const {
  if (!index.collections().contains(id)) {
    failNoCalendar(id);
  }
}

// The writable collection for a save: the record's, else the default
// (`refused`: what a read-only one refuses).
CalendarInfo VdirCalendarStore::Impl::targetLocked(const std::string& requested, EntityType t,
                                                   RefusedWrite refused) const {
  std::string id = requested;
  if (id.empty()) {
    std::optional<std::string> def = defaultLocked(t);
    if (!def) {
      fail(CalendarStoreErrorCode::invalidArgument, t == EntityType::reminder
                                                        ? "The reminder has no list."
                                                        : "The event has no calendar.");
    }
    id = *def;
  }
  std::optional<CalendarInfo> info = calendarInfoLocked(id);
  if (!info) {
    failNoCalendar(id);
  }
  failIfReadOnlyLocked(info, refused);
  return *info;
}

void VdirCalendarStore::Impl::requireWritableCollection(const std::string& colId,
                                                        RefusedWrite refused) const {
  failIfReadOnlyLocked(calendarInfoLocked(colId), refused);
}

// ---- accounts and calendars ------------------------------------------------

std::vector<CalendarSource> VdirCalendarStore::sources() const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::vector<CalendarSource> out;
  for (const auto& [dir, account] : impl_->index.accounts()) {
    out.push_back(CalendarSource{dir, account.type, account.title});
  }
  return out;
}

std::vector<CalendarInfo> VdirCalendarStore::calendars(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(type)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<CalendarInfo> out;
  for (const auto& [id, c] : impl_->index.collections()) {
    std::optional<CalendarInfo> info = impl_->calendarInfoLocked(id);
    // A collection of the other type that holds items of this one too (a
    // server's collection of events and todos) is listed with its own type.
    if (info && (info->entityType == type ||
                 (type == EntityType::reminder ? c.reminders : c.events) > 0)) {
      out.push_back(*info);
    }
  }
  return out;
}

std::optional<CalendarInfo> VdirCalendarStore::calendar(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<CalendarInfo> info = impl_->calendarInfoLocked(identifier);
  if (!info || !impl_->access.canRead(info->entityType)) {
    return std::nullopt;
  }
  return info;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewReminders() const {
  return impl_->defaultCalendarInfo(EntityType::reminder);
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewEvents() const {
  return impl_->defaultCalendarInfo(EntityType::event);
}

std::vector<CalendarInfo> VdirCalendarStore::emptyCalendars() const {
  std::lock_guard lock(impl_->mutex);
  // Listed among the calendars of events until they take a type.
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<CalendarInfo> out;
  for (const auto& [id, c] : impl_->index.collections()) {
    if (impl_->untypedAndEmptyLocked(id)) {
      if (std::optional<CalendarInfo> info = impl_->calendarInfoLocked(id)) {
        out.push_back(*info);
      }
    }
  }
  return out;
}

}  // namespace pavisk
