#pragma once

// Health readings: one day's step count, active energy (kilocalories) and
// blood oxygen (percent), from the health file that the user's shortcut
// writes and from health messages texted into the self-chat. Stateless
// functions; the app database keeps one row per day (AppStore::recordHealth).
//
// A figure that is not finite or does not fit a 64-bit count is absent, and a
// reading always holds at least one figure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/health_day.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/json.hpp"

namespace pavisk {

class AppStore;

namespace HealthImport {

using Reading = HealthReading;

// "quenbo-health.json" in the data folder.
std::filesystem::path defaultPath();
// The setting that names another health file.
inline constexpr std::string_view kFileSetting = "health_file";
// The file the settings name under kFileSetting (a leading "~/" is the home
// folder), else defaultPath(). A setting that cannot be read counts as none.
std::filesystem::path configuredPath(AppStore& store);

// Reads the file and stores every reading in it. Returns the file's
// modification time when the file exists and can be read, whether or not it
// held readings; absent otherwise. A file that is not a JSON object is
// logged once per modification time. A reading the database refuses is
// logged as "save health reading" and the others are still stored. Never
// throws.
std::optional<Date> refresh(AppStore& store, const std::filesystem::path& path,
                            const Calendar& calendar);

// Today's reading and the one under "yesterday", each when present.
std::vector<Reading> readings(std::string_view bytes, Date modified, const Calendar& calendar);
// The reading of one object; its day is the object's stated day, else the
// day of `modified`.
std::optional<Reading> parse(const Json& object, Date modified, const Calendar& calendar);
// The day an object names under "date" (else "day"), as the start of that day.
std::optional<Date> statedDay(const Json& object, const Calendar& calendar);

// Begins with "quenbo health", or with 🏃 and mentions steps, kcal, kj or spo2.
bool isHealthMessage(std::string_view text);
std::optional<Reading> parseMessage(std::string_view text, Date at, const Calendar& calendar);
// The emoji form: numbers before their labels.
std::optional<Reading> parseLabelled(std::string_view text, Date at, const Calendar& calendar);

// The mean of the positive values as a percent (fractions up to 1 are
// multiplied by 100), to one decimal, when it lies in 50...100.
std::optional<double> percent(const std::vector<double>& values);
// "yyyy-MM-dd" in the calendar's time zone.
std::string dayText(Date date, const Calendar& calendar);

}  // namespace HealthImport
}  // namespace pavisk
