#pragma once

// What the settings views, the setup checklist and the walkthrough read of
// the application in one go, and what a page load brings back from the
// app database.

#include <optional>
#include <string>
#include <vector>

#include "app/app_model.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/store/activity.hpp"
#include "core/sync/event_kit_store.hpp"
#include "core/sync/source_config.hpp"
#include "ui/presenters/setup_checklist.hpp"

namespace pavisk::ui {

struct SettingsValues {
  AppModel::HealthMap health;
  AppModel::NoteMap healthNote;
  bool listenerRunning = false;
  int outboxQueued = 0;
  std::optional<std::string> sendError;
  std::string handle;  // the stored handle text
  std::vector<std::string> handles;
  double askThreshold = 0.8;
  bool launchAtLogin = false;
  MenuBarCount menuBarCount = MenuBarCount::dueAndOverdue;
  bool preventSleep = false;
  AlertSettings alertSettings;
  AlarmPath alarmPath = AlarmPath::chat;
  std::vector<EventKitStore::Source> sources;
  SourceConfig sourceConfig;
  bool showingSettings = false;
  // Asked of the system each time the values are read.
  bool aiAvailable = false;
  std::optional<std::string> version;
  // Where the setup checks' fixes lead.
  SetupFolders folders;
  // The calendar folder in use, as the General page shows it.
  std::string calendarRoot;
  std::string locale = "en_US";
};

// Read from the app database when a page comes on screen or the card turns.
struct StoredPageData {
  bool captureReplies = false;
  std::vector<Activity> activity;  // newest first, at most 8; empty after a failed read
};

}  // namespace pavisk::ui
