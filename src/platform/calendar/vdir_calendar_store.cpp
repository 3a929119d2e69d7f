#include "platform/calendar/vdir_calendar_store.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/calendar_access.hpp"
#include "platform/calendar/calendar_settings.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_editor.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "platform/calendar/vdir_watcher.hpp"

// The store puts its parts together and runs every operation under one lock:
//   calendar_access    reading and writing allowed, per entity type
//   calendar_settings  the settings file and the displayname/color files
//   vdir_index         accounts, collections and items read from the folder
//   vdir_watcher       inotify, the quiet period and the store-changed observers
//   item_editor        item saves and removals in their files

namespace pavisk {
namespace fs = std::filesystem;
using calendar_detail::CalendarAccess;
using calendar_detail::CalendarSettings;
using calendar_detail::collectionOf;
using calendar_detail::IndexedItem;
using calendar_detail::ItemEditor;
using calendar_detail::ParsedItem;
using calendar_detail::VdirIndex;
using calendar_detail::VdirWatcher;
using calendar_detail::WriteContext;

namespace {

[[noreturn]] void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
}

[[noreturn]] void failNoCalendar(const std::string& id) {
  fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
}

void failIfReadOnly(const std::optional<CalendarInfo>& info) {
  if (info && !info->allowsContentModifications) {
    fail(CalendarStoreErrorCode::readOnly, "The calendar \"" + info->title + "\" is read-only.");
  }
}

std::string hostZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string z = tz[0] == ':' ? tz + 1 : tz;
    if (z.rfind("/usr/share/zoneinfo/", 0) == 0) {
      z = z.substr(20);
    }
    return z;
  }
  std::error_code ec;
  fs::path link = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = link.string();
    size_t at = s.find("zoneinfo/");
    if (at != std::string::npos) {
      return s.substr(at + 9);
    }
  }
  std::ifstream in("/etc/timezone");
  std::string zone;
  if (in && std::getline(in, zone) && !zone.empty()) {
    return zone;
  }
  return "UTC";
}

bool inCalendars(const std::optional<std::vector<std::string>>& calendars, const std::string& id) {
  return !calendars || std::find(calendars->begin(), calendars->end(), id) != calendars->end();
}

}  // namespace

class VdirCalendarStore::Impl {
 public:
  explicit Impl(VdirCalendarStoreOptions o);

  VdirCalendarStoreOptions options;
  std::string zoneName;
  const ics::Zone* floatingZone;
  mutable std::mutex mutex;
  CalendarAccess access;
  CalendarSettings settings;
  VdirIndex index;
  ItemEditor editor;
  // Last: its thread uses the others.
  VdirWatcher watcher;

  Date now() const {
    if (options.now) {
      return options.now();
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromSecondsSince1970(std::floor(std::chrono::duration<double>(since).count()));
  }

  WriteContext context() const { return WriteContext{floatingZone, zoneName, now()}; }

  // ---- the folder ------------------------------------------------------

  // Reads the settings and the whole folder again. True when the index changed.
  bool rescanLocked() {
    settings.load();
    return index.scan(settings, [this](const std::string& rel) { watcher.watch(rel); });
  }

  // Applies what changed on disk. True when the index changed.
  bool refreshLocked() {
    calendar_detail::FolderChanges changes = watcher.collectChanges();
    if (!watcher.watching() || changes.rescan) {
      return rescanLocked();
    }
    bool changed = false;
    if (changes.collectionFiles) {
      changed = index.reloadCollections(settings);
    }
    return index.refreshFiles(changes.files) || changed;
  }

  // A refresh from a reader: index changes found here are other programs'
  // changes, reported through the watcher.
  void refreshForReadLocked() const {
    auto* self = const_cast<Impl*>(this);
    if (self->refreshLocked()) {
      self->watcher.signalChange();
    }
  }

  // On an empty root: a local account with a "Calendar" event calendar, the
  // default for new events.
  void createDefaultAccountLocked() {
    std::error_code ec;
    fs::create_directories(options.root / "local" / "calendar", ec);
    settings.writeTitleAndColor("local/calendar", "Calendar", std::nullopt);
    settings.setAccount("local", SourceType::local, "On This Computer");
    settings.addCollection("local/calendar", EntityType::event);
    settings.setDefaultCalendar(EntityType::event, "local/calendar");
    settings.save();
    rescanLocked();
  }

  // ---- calendars -------------------------------------------------------

  std::optional<std::string> defaultLocked(EntityType t) const {
    if (std::optional<std::string> id = settings.defaultCalendar(t)) {
      std::optional<CalendarInfo> info = index.calendarInfo(*id);
      if (info && info->entityType == t) {
        return id;
      }
    }
    return std::nullopt;
  }

  void requireCollectionLocked(const std::string& id) const {
    if (!index.collections().contains(id)) {
      failNoCalendar(id);
    }
  }

  // The writable collection for a save: the record's, else the default.
  CalendarInfo targetLocked(const std::string& requested, EntityType t) const {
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
    std::optional<CalendarInfo> info = index.calendarInfo(id);
    if (!info) {
      failNoCalendar(id);
    }
    failIfReadOnly(info);
    return *info;
  }

  void requireWritableCollection(const std::string& colId) const {
    failIfReadOnly(index.calendarInfo(colId));
  }

  // A new collection in an account; returns its identifier.
  std::string createCollectionLocked(const CalendarInfo& calendar) {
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
    std::string id = calendar.sourceIdentifier + "/" + calendar_detail::randomHex(16);
    std::error_code ec;
    fs::create_directories(options.root / id, ec);
    if (ec) {
      fail(CalendarStoreErrorCode::io, "Could not create the calendar folder: " + ec.message());
    }
    settings.addCollection(id, calendar.entityType);
    if (!defaultLocked(calendar.entityType)) {
      settings.setDefaultCalendar(calendar.entityType, id);
    }
    settings.save();
    return id;
  }

  // ---- items -----------------------------------------------------------

  const IndexedItem& itemLocked(const std::string& id, EntityType t) const {
    const IndexedItem* item = index.item(id);
    if (item == nullptr || item->data.isReminder != (t == EntityType::reminder)) {
      fail(CalendarStoreErrorCode::notFound,
           std::string(t == EntityType::reminder ? "There is no reminder" : "There is no event") +
               " with identifier " + id + ".");
    }
    return *item;
  }

  // The collection an edited item goes to (the one the record names, else
  // where it is), once its own collection is found writable.
  std::string targetCollectionLocked(const IndexedItem& item, const std::string& requested,
                                     EntityType t) const {
    std::string current = collectionOf(item.file);
    requireWritableCollection(current);
    return requested.empty() ? current : targetLocked(requested, t).identifier;
  }
};

VdirCalendarStore::Impl::Impl(VdirCalendarStoreOptions o)
    : options(std::move(o)),
      zoneName(options.timeZone.empty() ? hostZone() : options.timeZone),
      floatingZone(ics::zoneNamed(zoneName)),
      access(options.reminderAccess, options.eventAccess),
      settings(options.root),
      index(options.root, floatingZone),
      editor(options.root, index, floatingZone, [this] { watcher.signalChange(); }),
      watcher(options.root, options.notificationDelay) {
  if (floatingZone == nullptr) {
    fail(CalendarStoreErrorCode::invalidArgument, "Unknown time zone " + zoneName + ".");
  }
  zoneName = ics::plainZoneId(zoneName);
  std::error_code ec;
  fs::create_directories(options.root, ec);
  if (ec || !fs::is_directory(options.root)) {
    fail(CalendarStoreErrorCode::io,
         "Could not create the calendar folder " + options.root.string() + ".");
  }
  {
    std::lock_guard lock(mutex);
    rescanLocked();
    if (options.createDefaultAccount && index.accounts().empty()) {
      createDefaultAccountLocked();
    }
  }
  watcher.start([this] {
    std::lock_guard lock(mutex);
    return refreshLocked();
  });
}

// ---- construction ----------------------------------------------------------

VdirCalendarStore::VdirCalendarStore(VdirCalendarStoreOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

VdirCalendarStore::~VdirCalendarStore() {
  impl_->watcher.stop();
}

// ---- access -----------------------------------------------------------------

void VdirCalendarStore::setAuthorizationStatus(EntityType type, AuthorizationStatus status) {
  std::lock_guard lock(impl_->mutex);
  impl_->access.setStatus(type, status);
}

void VdirCalendarStore::setAccessRequestAnswer(EntityType type, AccessResponse answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->access.setRequestAnswer(type, std::move(answer));
}

AuthorizationStatus VdirCalendarStore::authorizationStatus(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->access.status(type);
}

AccessResponse VdirCalendarStore::requestFullAccess(EntityType type) {
  std::lock_guard lock(impl_->mutex);
  return impl_->access.requestFullAccess(type);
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
    std::optional<CalendarInfo> info = impl_->index.calendarInfo(id);
    if (info && info->entityType == type) {
      out.push_back(*info);
    }
  }
  return out;
}

std::optional<CalendarInfo> VdirCalendarStore::calendar(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<CalendarInfo> info = impl_->index.calendarInfo(identifier);
  if (!info || !impl_->access.canRead(info->entityType)) {
    return std::nullopt;
  }
  return info;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewReminders() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return std::nullopt;
  }
  impl_->refreshForReadLocked();
  std::optional<std::string> id = impl_->defaultLocked(EntityType::reminder);
  return id ? impl_->index.calendarInfo(*id) : std::nullopt;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewEvents() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return std::nullopt;
  }
  impl_->refreshForReadLocked();
  std::optional<std::string> id = impl_->defaultLocked(EntityType::event);
  return id ? impl_->index.calendarInfo(*id) : std::nullopt;
}

CalendarSource VdirCalendarStore::addSource(const std::string& title, SourceType type) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  std::string dir = calendar_detail::randomHex(12);
  std::error_code ec;
  fs::create_directories(impl_->options.root / dir, ec);
  if (ec) {
    fail(CalendarStoreErrorCode::io, "Could not create the account folder: " + ec.message());
  }
  impl_->settings.setAccount(dir, type, title);
  impl_->settings.save();
  impl_->rescanLocked();
  impl_->watcher.signalChange();
  return CalendarSource{dir, type, title};
}

void VdirCalendarStore::setCalendarReadOnly(const std::string& id, bool readOnly) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  impl_->requireCollectionLocked(id);
  impl_->settings.setCollectionReadOnly(id, readOnly);
  impl_->settings.save();
  impl_->rescanLocked();
  impl_->watcher.signalChange();
}

void VdirCalendarStore::setDefaultCalendar(EntityType type, const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshLocked();
  impl_->requireCollectionLocked(id);
  impl_->settings.setDefaultCalendar(type, id);
  impl_->settings.save();
  impl_->watcher.signalChange();
}

CalendarInfo VdirCalendarStore::saveCalendar(const CalendarInfo& calendar) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.access.requireWrite(calendar.entityType);
  d.refreshLocked();
  std::string id = calendar.identifier;
  if (id.empty()) {
    id = d.createCollectionLocked(calendar);
  } else {
    d.requireCollectionLocked(id);
    d.requireWritableCollection(id);
  }
  try {
    d.settings.writeTitleAndColor(id, calendar.title, calendar.color);
  } catch (const std::exception& e) {
    fail(CalendarStoreErrorCode::io, std::string("Could not save the calendar: ") + e.what());
  }
  d.rescanLocked();
  d.watcher.signalChange();
  return *d.index.calendarInfo(id);
}

std::optional<std::filesystem::path> VdirCalendarStore::fileOf(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(id);
  if (item == nullptr) {
    return std::nullopt;
  }
  return impl_->options.root / item->file;
}

// ---- items -----------------------------------------------------------------

std::optional<CalendarItem> VdirCalendarStore::calendarItem(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(identifier);
  if (item == nullptr) {
    return std::nullopt;
  }
  if (item->data.isReminder) {
    if (!impl_->access.canRead(EntityType::reminder)) {
      return std::nullopt;
    }
    return CalendarItem{item->data.reminder};
  }
  if (!impl_->access.canRead(EntityType::event)) {
    return std::nullopt;
  }
  return CalendarItem{item->data.event};
}

ReminderRecord VdirCalendarStore::saveReminder(const ReminderRecord& reminder) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.access.requireWrite(EntityType::reminder);
  d.refreshForReadLocked();
  WriteContext context = d.context();
  std::string id;
  if (reminder.identifier.empty()) {
    CalendarInfo target = d.targetLocked(reminder.calendarIdentifier, EntityType::reminder);
    id = d.editor.createReminder(target.identifier, reminder, context);
  } else {
    const IndexedItem& item = d.itemLocked(reminder.identifier, EntityType::reminder);
    std::string targetCol =
        d.targetCollectionLocked(item, reminder.calendarIdentifier, EntityType::reminder);
    id = d.editor.updateReminder(item, targetCol, reminder, context);
  }
  return d.index.items().at(id).data.reminder;
}

EventRecord VdirCalendarStore::saveEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.access.requireWrite(EntityType::event);
  d.refreshForReadLocked();
  WriteContext context = d.context();
  if (!event.identifier.empty()) {
    const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
    std::string targetCol =
        d.targetCollectionLocked(item, event.calendarIdentifier, EntityType::event);
    return d.editor.updateEvent(item, targetCol, event, span, context);
  }
  CalendarInfo target = d.targetLocked(event.calendarIdentifier, EntityType::event);
  std::string id = d.editor.createEvent(target.identifier, event, context);
  return d.index.items().at(id).data.event;
}

void VdirCalendarStore::removeReminder(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  impl_->access.requireWrite(EntityType::reminder);
  impl_->refreshForReadLocked();
  const IndexedItem& item = impl_->itemLocked(identifier, EntityType::reminder);
  impl_->requireWritableCollection(collectionOf(item.file));
  impl_->editor.removeItem(item);
}

void VdirCalendarStore::removeEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl& d = *impl_;
  d.access.requireWrite(EntityType::event);
  d.refreshForReadLocked();
  const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
  if (!calendar_detail::editsOneOccurrence(item.data, event, span)) {
    d.requireWritableCollection(collectionOf(item.file));
    d.editor.removeItem(item);
    return;
  }
  d.editor.requireOccurrence(item, *event.occurrenceDate);
  d.requireWritableCollection(collectionOf(item.file));
  d.editor.removeOccurrences(item, *event.occurrenceDate, span, d.context());
}

// ---- queries ---------------------------------------------------------------

std::vector<ReminderRecord> VdirCalendarStore::incompleteReminders(
    std::optional<Date> dueEnd, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    const ParsedItem& p = item.data;
    if (!p.isReminder || p.reminder.completed ||
        !inCalendars(calendars, p.reminder.calendarIdentifier)) {
      continue;
    }
    if (dueEnd && (!p.dueInstant || *p.dueInstant >= *dueEnd)) {
      continue;
    }
    out.push_back(p.reminder);
  }
  return out;
}

std::vector<ReminderRecord> VdirCalendarStore::completedReminders(
    std::optional<Date> completionStart, std::optional<Date> completionEnd,
    const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    const ReminderRecord& r = item.data.reminder;
    if (!item.data.isReminder || !r.completed || !inCalendars(calendars, r.calendarIdentifier)) {
      continue;
    }
    if ((completionStart || completionEnd) && !r.completionDate) {
      continue;
    }
    if ((completionStart && *r.completionDate < *completionStart) ||
        (completionEnd && *r.completionDate >= *completionEnd)) {
      continue;
    }
    out.push_back(r);
  }
  return out;
}

std::vector<EventRecord> VdirCalendarStore::events(
    Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<EventRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    if (item.data.isReminder || !inCalendars(calendars, item.data.event.calendarIdentifier)) {
      continue;
    }
    calendar_detail::expandOccurrences(item.data, start, end, impl_->floatingZone, out);
  }
  std::stable_sort(out.begin(), out.end(), [](const EventRecord& a, const EventRecord& b) {
    return a.startDate < b.startDate;
  });
  return out;
}

// ---- observers --------------------------------------------------------------

StoreObserverToken VdirCalendarStore::addStoreChangedObserver(std::function<void()> handler) {
  return impl_->watcher.addObserver(std::move(handler));
}

void VdirCalendarStore::removeStoreChangedObserver(StoreObserverToken token) {
  impl_->watcher.removeObserver(token);
}

}  // namespace pavisk
