#pragma once

// The two calendar stores the tests run on, made alike so that one typed
// suite can run the same cases on both: the folder store over a temporary
// folder, and the in-memory fake. Each starts with one local account whose
// default event calendar is "Calendar", full access to reminders and events,
// and the New York zone.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fakes/fake_calendar_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/dates.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {

// A folder store as the tests open one: New York time, full access, quick
// notifications, the index file (when a test gives one) written as soon as
// changes were taken in, and the clock `now` (the system's when empty). Its steady
// clock stands still, so that no answer depends on how fast a test runs;
// the tests of the time limits bring a clock of their own.
inline VdirCalendarStoreOptions folderStoreOptions(const std::filesystem::path& root,
                                                   std::function<Date()> now = {}) {
  VdirCalendarStoreOptions options;
  options.root = root;
  options.timeZone = "America/New_York";
  options.now = std::move(now);
  options.notificationDelay = 0.01;
  options.indexQuietSpell = 0;
  options.reminderAccess = AuthorizationStatus::fullAccess;
  options.eventAccess = AuthorizationStatus::fullAccess;
  options.expansionClock = [] { return 0.0; };
  return options;
}

// `wanted` with the fields a calendar store fills in when it saves taken from
// `saved`: what the saved record should equal.
template <typename Record>
Record withStoreFields(Record wanted, const Record& saved) {
  wanted.identifier = saved.identifier;
  wanted.externalIdentifier = saved.externalIdentifier;
  wanted.lastModified = saved.lastModified;
  wanted.creationDate = saved.creationDate;
  return wanted;
}

// The instant both backends start their clocks at.
inline Date backendStartTime() {
  return referenceTime(760000000);
}

class FolderCalendarBackend {
 public:
  // Without the default account the folder starts with no account at all.
  explicit FolderCalendarBackend(bool defaultAccount = true) {
    VdirCalendarStoreOptions options =
        folderStoreOptions(folder_.path(), [this] { return referenceTime(now_.load()); });
    options.createDefaultAccount = defaultAccount;
    store_ = std::make_shared<VdirCalendarStore>(options);
  }

  VdirCalendarStore& store() { return *store_; }
  std::shared_ptr<VdirCalendarStore> shared() const { return store_; }
  const std::filesystem::path& root() const { return folder_.path(); }
  std::string sourceId() const { return store_->sources().at(0).identifier; }

  void setAccess(EntityType type, AuthorizationStatus status) {
    store_->setAuthorizationStatus(type, status);
  }
  void setReadOnly(const std::string& calendarId) { store_->setCalendarReadOnly(calendarId, true); }
  void setDefault(EntityType type, const std::string& calendarId) {
    store_->setDefaultCalendar(type, calendarId);
  }
  void setNow(Date date) { now_ = date.secondsSinceReference(); }
  // A new reminder list of the first account; its identifier.
  std::string addReminderList(const std::string& title) {
    CalendarInfo list;
    list.title = title;
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = sourceId();
    return store_->saveCalendar(list).identifier;
  }

 private:
  TempFolder folder_;
  std::atomic<double> now_{backendStartTime().secondsSinceReference()};
  std::shared_ptr<VdirCalendarStore> store_;
};

class FakeCalendarBackend {
 public:
  FakeCalendarBackend() {
    store_->allSources = {{"local", SourceType::local, "On My Computer"}};
    store_->addCalendar("calendar", "Calendar", EntityType::event);
    store_->defaultEvents = "calendar";
    store_->now = backendStartTime();
  }

  FakeCalendarStore& store() { return *store_; }
  std::shared_ptr<FakeCalendarStore> shared() const { return store_; }
  std::string sourceId() const { return "local"; }

  void setAccess(EntityType type, AuthorizationStatus status) { store_->status[type] = status; }
  void setReadOnly(const std::string& calendarId) {
    for (auto& c : store_->allCalendars) {
      if (c.identifier == calendarId)
        c.allowsContentModifications = false;
    }
  }
  void setDefault(EntityType type, const std::string& calendarId) {
    (type == EntityType::reminder ? store_->defaultReminders : store_->defaultEvents) = calendarId;
  }
  void setNow(Date date) { store_->now = date; }

 private:
  std::shared_ptr<FakeCalendarStore> store_ = std::make_shared<FakeCalendarStore>();
};

using CalendarBackends = ::testing::Types<FolderCalendarBackend, FakeCalendarBackend>;

}  // namespace pavisk::testing
