// The health routes: today's block of the home page, the history as JSON or
// CSV, and the health shortcut file as a download or sent into the chat.

#include <cstdio>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/health/health_import.hpp"
#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "support/cloexec_files.hpp"
#include "support/date_format.hpp"

namespace pavisk {

namespace {

// The shortcut is made in the phone's automation app, never here; the
// answer says where its readings go instead.
std::string noShortcut(const std::filesystem::path& healthFile) {
  return "Quenbo can't make the health Shortcut here: it is built in your phone's automation "
         "app. Have it save the day's readings as JSON to " +
         healthFile.string() + "; Quenbo reads that file every minute.";
}

// A missing reading leaves its field empty but keeps its comma, so each row has the five columns
// of the header: a day with only 8000 steps reads "<day>,8000,,,<updatedAt>".
std::string csvLine(const APIHealthDay& day) {
  std::string line = day.day + ",";
  if (day.steps)
    line += std::to_string(*day.steps);
  line += ",";
  if (day.activeKcal)
    line += std::to_string(*day.activeKcal);
  line += ",";
  if (day.spo2) {
    // One decimal place is kept, so 97.46 is written as 97.5.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", *day.spo2);
    line += buffer;
  }
  line += "," + isoDateText(day.updatedAt) + "\n";
  return line;
}

// Absent for a path that is missing, is no regular file or can't be opened; the error_code
// overload keeps the file check from throwing. An empty file still gives a present, empty string,
// which callers must tell apart from absent.
std::optional<std::string> fileBytes(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    return std::nullopt;
  InputFile in(file);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  return std::move(bytes).str();
}

}  // namespace

// Gives a block only when there is a row for today. Any exception, from the import or the store,
// also gives an absent block, so that health trouble doesn't take the rest of the home page down.
// A caller that has already run the import passes false for importFile.
std::optional<APIHealth> DashboardAPI::health(Date todayStart, bool importFile) const {
  try {
    if (importFile)
      HealthImport::refresh(*store_, healthFile_, calendar_);
    const std::string todayKey = formatDate(todayStart, "yyyy-MM-dd", calendar_, kLocaleEnUSPosix);
    // Six days back plus today makes a window of seven days.
    const Date firstDay = calendar_.addingDays(todayStart, -6).value_or(todayStart);
    const std::vector<HealthDay> rows =
        store_->healthDays(formatDate(firstDay, "yyyy-MM-dd", calendar_, kLocaleEnUSPosix));
    // Relies on healthDays returning rows in ascending day order, so that the last one is the
    // newest. Yesterday's readings are not shown as today's.
    if (rows.empty() || rows.back().day != todayKey)
      return std::nullopt;
    const HealthDay& newest = rows.back();
    APIHealth block{newest.steps, newest.activeKcal, newest.spo2, newest.updatedAt, std::nullopt};
    std::int64_t sum = 0;
    std::int64_t counted = 0;
    // The loop stops before the last row, because today is still incomplete and would pull the
    // average down. Days without steps are left out of the divisor too: 8000, none and 9001 before
    // today give 17001 / 2 = 8500, rounded down.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
      if (rows[i].steps) {
        sum += *rows[i].steps;
        ++counted;
      }
    // With no earlier day counted the average stays absent, which also avoids dividing by zero.
    if (counted > 0)
      block.averageSteps = sum / counted;
    return block;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The import here is not guarded as it is in health(): an exception from it leaves the method and
// no history is answered.
DashboardAPI::Response DashboardAPI::healthHistory(const Query& query) const {
  HealthImport::refresh(*store_, healthFile_, calendar_);
  // Sorts before any real yyyy-MM-dd key, so "days=all" leaves no day out.
  std::string since = "0000-00-00";
  if (dashboard::queryText(query, "days") != "all") {
    // A missing or unreadable number means 30 days, and 3650 is the most. Today counts as one of
    // them, so 30 starts 29 days back; 1, 0 and negative numbers all mean today alone.
    const std::int64_t days =
        std::min<std::int64_t>(dashboard::queryNumber(query, "days").value_or(30), 3650);
    const Date todayStart = calendar_.startOfDay(clock_->now());
    const Date first =
        days < 2 ? todayStart : calendar_.addingDays(todayStart, -(days - 1)).value_or(todayStart);
    since = formatDate(first, "yyyy-MM-dd", calendar_, kLocaleEnUSPosix);
  }
  const std::vector<HealthDay> rows = store_->healthDays(since);
  std::vector<APIHealthDay> days;
  // The store's ascending rows are turned round, so both the JSON and the CSV list the newest day
  // first.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    days.emplace_back(*it);

  if (dashboard::queryText(query, "format") == "csv") {
    Response response;
    response.body = "day,steps,active_kcal,spo2_percent,updated_at\n";
    for (const APIHealthDay& day : days)
      response.body += csvLine(day);
    response.contentType = "text/csv; charset=utf-8";
    return response;
  }
  return json(toJson(days));
}

DashboardAPI::Response DashboardAPI::healthShortcut() const {
  // An unset hook and a hook that finds no file are treated alike.
  const auto location = hooks_.healthShortcut ? hooks_.healthShortcut() : std::nullopt;
  const auto bytes = location ? fileBytes(*location) : std::nullopt;
  // A location whose file can't be read ends in the same 404 as no location.
  if (!bytes)
    return dashboard::errorAnswer(404, noShortcut(healthFile_));
  Response response;
  response.body = *bytes;
  response.contentType = "application/octet-stream";
  return response;
}

DashboardAPI::Response DashboardAPI::sendHealthShortcut() const {
  const auto location = hooks_.healthShortcut ? hooks_.healthShortcut() : std::nullopt;
  // Only the location is checked here; the file itself is left to the sending hook. This check
  // comes first, so a missing shortcut answers 404 even when sending isn't available either.
  if (!location)
    return dashboard::errorAnswer(404, noShortcut(healthFile_));
  if (!hooks_.sendHealthShortcut)
    throw std::runtime_error("Sending the shortcut isn't available.");
  hooks_.sendHealthShortcut(*location);
  Json sent = Json::object();
  sent["sent"] = true;
  return json(sent);
}

}  // namespace pavisk
