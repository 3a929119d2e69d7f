// The settings routes: the alert preferences, the capture-reply switch, the
// lists and calendars on offer and whether the on-device model is there.

#include "core/engine/alert_settings.hpp"
#include "core/engine/target_error.hpp"
#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {

// Reads and changes the dashboard's settings. Both methods load the alert preferences afresh from
// the store, so no copy is kept here. Reading adds the reply switch and whatever the hooks supply;
// an unset hook leaves the sources at their default and the model reported as absent. An update
// checks and applies the fields present in the patch, saves, tells the engine, and answers with
// the settings read back.
APISettings DashboardAPI::settings() const {
  const AlertSettings alerts = AlertSettings::load(*store_);
  APISettings answer;
  answer.alertMode = rawValue(alerts.mode);
  answer.leadMinutes = alerts.leadMinutes;
  // The text form reads back as the same span, all day included ("0-24").
  if (alerts.quietHours)
    answer.quietHours = alerts.quietHours->description();
  if (alerts.digestTime)
    answer.digest = alerts.digestTime->text();
  answer.announce = rawValue(alerts.announce);
  try {
    answer.repliesOnCapture = store_->capturesGetReplies();
  } catch (const std::exception&) {
    answer.repliesOnCapture = false;
  }
  if (hooks_.sources)
    answer.sources = hooks_.sources();
  answer.intelligence = hooks_.intelligence && hooks_.intelligence();
  return answer;
}

// Absent fields keep their stored values. All checks throw before the first write, so one bad
// field means nothing of the patch is stored.
APISettings DashboardAPI::updateSettings(const APISettingsPatch& patch) const {
  AlertSettings alerts = AlertSettings::load(*store_);
  if (patch.alertMode) {
    const auto mode = alertModeFromRawValue(*patch.alertMode);
    if (!mode)
      throw TargetError("Unknown alert mode \u201c" + *patch.alertMode + "\u201d.");
    alerts.mode = *mode;
  }
  if (patch.leadMinutes) {
    // Both ends are allowed: 0 and 240 pass, 241 does not.
    if (*patch.leadMinutes < 0 || *patch.leadMinutes > 240)
      throw TargetError("Lead time must be between 0 and 240 minutes.");
    alerts.leadMinutes = *patch.leadMinutes;
  }
  if (patch.quietHours) {
    // An empty text switches quiet hours off, while an absent field leaves them alone; the digest
    // time works the same way.
    if (patch.quietHours->empty()) {
      alerts.quietHours.reset();
    } else {
      const auto hours = QuietHours::parse(*patch.quietHours);
      if (!hours)
        throw TargetError("Quiet hours look like 23-7.");
      alerts.quietHours = *hours;
    }
  }
  if (patch.digest) {
    if (patch.digest->empty()) {
      alerts.digestTime.reset();
    } else {
      const auto time = DigestTime::parse(*patch.digest);
      if (!time)
        throw TargetError("The digest time looks like 08:00.");
      alerts.digestTime = *time;
    }
  }
  if (patch.announce) {
    const auto mode = announceModeFromRawValue(*patch.announce);
    if (!mode)
      throw TargetError("Unknown setting \u201c" + *patch.announce + "\u201d.");
    alerts.announce = *mode;
  }

  alerts.save(*store_);
  // Off is stored as no value, not as the word "off".
  if (patch.repliesOnCapture)
    store_->setSetting("capture_replies",
                       *patch.repliesOnCapture ? std::optional<std::string>("on") : std::nullopt);
  // Comes after both writes, so the engine is told only once the new values are in the store.
  onEngine([&] { engine_->settingsChanged(); });
  return settings();
}

}  // namespace pavisk
