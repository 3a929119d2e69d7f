// The setup checks: calendar access, the model, and sending through Messages.

#include <filesystem>
#include <system_error>

#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "core/capture/capture_classifier.hpp"

namespace pavisk {

bool AppModel::intelligenceAvailable() const {
  return env_.model && env_.model->availability().available;
}

void AppModel::checkPermissions() {
  const bool reminders = items_->remindersAuthorized();
  const bool calendars = items_->eventsAuthorized();
  const bool intelligence = intelligenceAvailable();
  const int automation = env_.automationStatus ? env_.automationStatus() : -600;
  health.modify([&](HealthMap& h) {
    h[Check::reminders] = reminders;
    h[Check::calendars] = calendars;
    h[Check::intelligence] = intelligence;
    h[Check::messages] = automation == 0;
  });
  const std::string availability = classifier_->availability();
  healthNote.modify([&](NoteMap& n) {
    if (intelligence)
      n.erase(Check::intelligence);
    else
      n[Check::intelligence] = "Off: using rules and prefixes instead (" + availability + ").";
    if (automation == 0)
      n.erase(Check::messages);
    else if (automation == -1744)
      n[Check::messages] = "Click Allow to let Quenbo check that quenbo-messages runs.";
    else if (automation == -600)
      n[Check::messages] =
          "Quenbo can't run quenbo-messages. Put it beside quenbo or on your PATH; Quenbo checks "
          "again every 5 minutes.";
    else
      n[Check::messages] =
          "Quenbo may not run quenbo-messages. Make it executable (chmod +x); Quenbo checks again "
          "every 5 minutes.";
  });
}

namespace {

// The path itself when it is a folder, else its nearest folder that exists.
std::filesystem::path existingFolder(std::filesystem::path path) {
  std::error_code error;
  while (!path.empty() && !std::filesystem::is_directory(path, error)) {
    if (path == path.parent_path())
      break;
    path = path.parent_path();
  }
  return path;
}

}  // namespace

std::filesystem::path AppModel::messagesFolder() const {
  return existingFolder(env_.chatDB.parent_path());
}

std::filesystem::path AppModel::calendarFolder() const {
  return existingFolder(calendarRoot());
}

std::filesystem::path AppModel::calendarRoot() const {
  return env_.calendarTree.root.empty() ? env_.dataFolder / "calendars" : env_.calendarTree.root;
}

void AppModel::requestAutomation() {
  // Nothing asks the user here: the sender's helper is either installed or
  // not. The check runs again a second later, as after a prompt.
  after(1, [](AppModel& model) { model.checkPermissions(); });
}

void AppModel::prepareCalendars() {
  items_->requestAccess();
  // Read after the request, which may have made the folder or opened it
  // anew: what arrives or changes later runs these steps again.
  calendarArrivals_ = env_.calendars->arrivals();
  calendarAccess_ = {items_->remindersAuthorized(), items_->eventsAuthorized()};
  items_->ensureLists();
  if (items_->migrateWatchedConfig()) {
    sourceConfig = items_->config();
    saveSourceConfig();
  }
  sources = items_->allSources();
}

void AppModel::retry() {
  prepareCalendars();
  startListener();
  refresh();
}

void AppModel::checkCalendarAccess() {
  const std::pair<bool, bool> access{items_->remindersAuthorized(), items_->eventsAuthorized()};
  const auto [reminders, calendars] = access;
  // Access that came or went, and a folder that came (or came back), since
  // this look or the calendar steps last saw it, whatever the checks show:
  // a refresh may have shown the change already.
  const bool arrived = env_.calendars->arrivals() != calendarArrivals_;
  const bool changed = access != calendarAccess_;
  calendarAccess_ = access;
  if (!changed && !arrived)
    return;
  if (changed) {
    AppLog::app().notice(reminders || calendars
                             ? "the calendar folder " + calendarRoot().string() + " can be used now"
                             : "the calendar folder " + calendarRoot().string() +
                                   " cannot be used now");
  }
  if (reminders || calendars)
    prepareCalendars();
  refresh();
  syncAndPlan();
}

}  // namespace pavisk
