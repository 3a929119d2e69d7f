// The folders of accounts and collections, made and named: the default
// account and calendar of an empty folder, a new account, a new collection
// (its folder named after its title, with the mode of those beside it), a
// collection's new title and colour, and the settings changed with them;
// nothing of a folder the store made stays when a later step fails. What a
// calendar is as readers see it is vdir_calendar_store_calendars.cpp's; the
// files written are calendar_settings'.

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "support/core_log.hpp"
#include "support/paths.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk {
namespace fs = std::filesystem;

namespace {

// Removes a folder the store made for an operation that then failed.
void removeMadeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) {
    CoreLog::record("Removing " + folder.string(), calendar_detail::calendarStoreLog(),
                    ec.message());
  }
}

// The folder name of a new collection: its title in lower-case ASCII letters
// and digits with dashes between words (as other programs show a folder's
// name where it has no displayname), else random.
std::string collectionFolderName(const std::string& title) {
  constexpr size_t kLongestCollectionFolderName = 40;
  std::string name;
  for (unsigned char c : title) {
    if (std::isalnum(c) != 0 && c < 0x80) {
      name += static_cast<char>(std::tolower(c));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
    if (name.size() >= kLongestCollectionFolderName) {
      break;
    }
  }
  while (!name.empty() && name.back() == '-') {
    name.pop_back();
  }
  return name.empty() ? calendar_detail::randomHex(16) : name;
}

// Makes one new folder (its parent exists); throws io naming the cause.
void makeFolder(const fs::path& folder, const std::string& what) {
  std::error_code ec;
  if (!fs::create_directory(folder, ec) || ec) {
    fail(CalendarStoreErrorCode::io, "Could not create the " + what + " " + folder.string() + ": " +
                                         (ec ? ec.message() : "it exists") + ".");
  }
}

}  // namespace

// Whether the folder has nowhere to put items yet: no account (or, in a
// folder of collections, no collection).
bool VdirCalendarStore::Impl::emptyLocked() const {
  return holdsCollections() ? index.collections().empty() : index.accounts().empty();
}

// In an empty folder of collections: a "Calendar" event calendar, the
// default for new events. Nothing of it stays when a step fails.
void VdirCalendarStore::Impl::createDefaultCalendarLocked() {
  settings.requireWritable();
  makeFolder(options.root / "calendar", "calendar folder");
  try {
    guarded("Could not create the default calendar", [&] {
      settings.writeTitleAndColor("calendar", "Calendar", std::nullopt);
      settings.addCollection("calendar", EntityType::event);
      settings.setDefaultCalendar(EntityType::event, "calendar");
      settings.save();
    });
  } catch (const CalendarStoreError&) {
    removeMadeFolder(options.root / "calendar");
    settings.load();
    throw;
  }
  rescanLocked();
}

// On an empty root: a local account with a "Calendar" event calendar, the
// default for new events. Nothing of it stays when a step fails.
void VdirCalendarStore::Impl::createDefaultAccountLocked() {
  if (holdsCollections()) {
    createDefaultCalendarLocked();
    return;
  }
  settings.requireWritable();
  fs::path account = options.root / "local";
  std::error_code ec;
  bool madeAccount = !fs::exists(account, ec);
  if (madeAccount) {
    makeFolder(account, "account folder");
  }
  try {
    makeFolder(account / "calendar", "calendar folder");
  } catch (const CalendarStoreError&) {
    if (madeAccount) {
      removeMadeFolder(account);
    }
    throw;
  }
  try {
    guarded("Could not create the default calendar", [&] {
      settings.writeTitleAndColor("local/calendar", "Calendar", std::nullopt);
      settings.setAccount("local", SourceType::local, "On This Computer");
      settings.addCollection("local/calendar", EntityType::event);
      settings.setDefaultCalendar(EntityType::event, "local/calendar");
      settings.save();
    });
  } catch (const CalendarStoreError&) {
    removeMadeFolder(madeAccount ? account : account / "calendar");
    settings.load();
    throw;
  }
  rescanLocked();
}

// Changes the settings with `change` and saves them; on failure the
// settings are read back from the file, which is as it was.
template <typename F>
void VdirCalendarStore::Impl::changeSettingsLocked(F&& change) {
  settings.requireWritable();
  try {
    change();
    settings.save();
  } catch (...) {
    settings.load();
    throw;
  }
}

// The mode a new collection of `account` takes: that of the collections
// beside it (the first that can be written, else the first), always
// letting its owner read, write and enter it; absent when it has none
// (it keeps the one it was made with).
std::optional<mode_t> VdirCalendarStore::Impl::collectionModeIn(const std::string& account,
                                                                const std::string& made) const {
  std::optional<mode_t> mode;
  for (const auto& [id, c] : index.collections()) {
    struct stat st {};
    if (c.account != account || id == made ||
        ::stat((options.root / id).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      continue;
    }
    const mode_t found = (st.st_mode & 07777) | S_IRWXU;
    if (paths::canWriteFolder(options.root / id)) {
      return found;
    }
    if (!mode) {
      mode = found;
    }
  }
  return mode;
}

// A new collection in an account, with its title and colour; returns its
// identifier. Nothing of it stays when a step fails.
std::string VdirCalendarStore::Impl::createCollectionLocked(const CalendarInfo& calendar) {
  auto account = index.accounts().find(calendar.sourceIdentifier);
  if (account == index.accounts().end()) {
    fail(CalendarStoreErrorCode::notFound,
         "There is no account with identifier " + calendar.sourceIdentifier + ".");
  }
  if (account->second.type == SourceType::subscribed ||
      account->second.type == SourceType::birthdays) {
    fail(CalendarStoreErrorCode::readOnly,
         "The account \"" + account->second.title + "\" does not accept new calendars.");
  }
  settings.requireWritable();
  std::string id = calendar_detail::collectionIdIn(calendar.sourceIdentifier,
                                                   collectionFolderName(calendar.title));
  std::error_code ec;
  if (fs::exists(options.root / id, ec) || ec) {
    id += "-" + calendar_detail::randomHex(6);
  }
  makeFolder(options.root / id, "calendar folder");
  try {
    if (std::optional<mode_t> mode = collectionModeIn(calendar.sourceIdentifier, id)) {
      std::error_code ec;
      fs::permissions(options.root / id, static_cast<fs::perms>(*mode), ec);
      if (ec) {
        CoreLog::record("Setting the mode of " + (options.root / id).string(),
                        calendar_detail::calendarStoreLog(), ec.message());
      }
    }
    guarded("Could not save the calendar",
            [&] { settings.writeTitleAndColor(id, calendar.title, calendar.color); });
    changeSettingsLocked([&] {
      settings.addCollection(id, calendar.entityType);
      if (!defaultLocked(calendar.entityType)) {
        settings.setDefaultCalendar(calendar.entityType, id);
      }
    });
  } catch (const CalendarStoreError&) {
    removeMadeFolder(options.root / id);
    throw;
  }
  return id;
}

// A collection's new title and colour; the old ones stay when it fails.
void VdirCalendarStore::Impl::retitleCollectionLocked(const std::string& id,
                                                      const CalendarInfo& calendar) {
  std::optional<CalendarInfo> before = calendarInfoLocked(id);
  try {
    guarded("Could not save the calendar",
            [&] { settings.writeTitleAndColor(id, calendar.title, calendar.color); });
  } catch (const CalendarStoreError&) {
    if (before) {
      try {
        settings.writeTitleAndColor(id, before->title, before->color);
      } catch (const std::exception& e) {
        CoreLog::record("Restoring the title of " + id, calendar_detail::calendarStoreLog(), e);
      }
    }
    throw;
  }
}

// ---- accounts and calendars ------------------------------------------------

CalendarSource VdirCalendarStore::addSource(const std::string& title, SourceType type) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  if (d.holdsCollections()) {
    fail(CalendarStoreErrorCode::invalidArgument,
         "The calendar folder " + d.options.root.string() +
             " holds its calendars directly; it takes no other account.");
  }
  d.settings.requireWritable();
  std::string dir = calendar_detail::randomHex(12);
  makeFolder(d.options.root / dir, "account folder");
  try {
    d.changeSettingsLocked([&] { d.settings.setAccount(dir, type, title); });
  } catch (const CalendarStoreError&) {
    removeMadeFolder(d.options.root / dir);
    throw;
  }
  d.rescanLocked();
  d.watcher.signalChange();
  return CalendarSource{dir, type, title};
}

void VdirCalendarStore::setCalendarReadOnly(const std::string& id, bool readOnly) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  d.requireCollectionLocked(id);
  d.changeSettingsLocked([&] { d.settings.setCollectionReadOnly(id, readOnly); });
  d.rescanLocked();
  d.watcher.signalChange();
}

void VdirCalendarStore::setDefaultCalendar(EntityType type, const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  d.requireCollectionLocked(id);
  d.changeSettingsLocked([&] { d.settings.setDefaultCalendar(type, id); });
  d.watcher.signalChange();
}

CalendarInfo VdirCalendarStore::saveCalendar(const CalendarInfo& calendar) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(calendar.entityType);
  d.refreshLocked();
  std::string id = calendar.identifier;
  if (id.empty()) {
    id = d.createCollectionLocked(calendar);
  } else {
    d.requireCollectionLocked(id);
    d.requireWritableCollection(id, kRefusedCalendar);
    const std::optional<CalendarInfo> before = d.calendarInfoLocked(id);
    // Only what changes is written: a type given to an empty collection
    // leaves its folder as the sync made it.
    if (!before || before->title != calendar.title || before->color != calendar.color) {
      d.retitleCollectionLocked(id, calendar);
    }
    if (before && before->entityType != calendar.entityType && d.untypedAndEmptyLocked(id)) {
      d.changeSettingsLocked([&] { d.settings.setCollectionEntityType(id, calendar.entityType); });
    }
  }
  d.rescanLocked();
  d.watcher.signalChange();
  return *d.calendarInfoLocked(id);
}

}  // namespace pavisk
