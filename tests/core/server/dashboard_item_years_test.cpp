// The dashboard's items over the real calendar folder: a date the calendar
// files cannot hold (years 1 to 9999) is refused with a text that names it,
// and the folder stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/server/dashboard_api.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

// Runs the API over a real engine and a folder on disk, so a refused request can be judged by what
// is in the files. The members are built in the order they are declared and destroyed in reverse:
// the folder needs temp's path, the engine needs the folder and the clock, and the API needs the
// engine's parts, so that order must stay.
class DashboardItemYearsTest : public ::testing::Test {
 protected:
  // The clock stands at 10:30 in New York on 10 March 2026. The root folder is made before the
  // engine opens on it.
  DashboardItemYearsTest() : clock(nyTime(2026, 3, 10, 10, 30)) {
    std::filesystem::create_directories(folder.root);
    engine = std::make_unique<testing::FolderEngine>(folder, clock, testing::newYork());
    api = std::make_unique<DashboardAPI>(engine->store(), engine->items(), engine->engine(),
                                         testing::idleDashboardHooks(), clock,
                                         temp / "health.json", testing::newYork());
  }

  // Every file of the calendar folder with its text.
  std::map<std::string, std::string> calendarFiles() const {
    // Paths are kept relative to the calendar folder, and folders are listed with a marker, so
    // that a new empty folder would show as a change too.
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
      out[entry.path().lexically_relative(folder.calendars()).string()] =
          entry.is_regular_file() ? testing::readText(entry.path()) : "(folder)";
    }
    return out;
  }

  DashboardAPI::Response call(const std::string& method, const std::string& path,
                              const std::string& body) {
    return api->handle(method, path, {}, body);
  }
  static std::string error(const DashboardAPI::Response& response) {
    // The default lets an answer without an error fail the comparison with readable text instead
    // of throwing.
    return parseJson(response.body).value("error", std::string("(no error)"));
  }

  testing::TempFolder temp;
  testing::DataFolder folder{temp / "data"};
  testing::ManualClock clock;
  std::unique_ptr<testing::FolderEngine> engine;
  std::unique_ptr<DashboardAPI> api;
};

// Puts the due text into the form as it is, so that a test can send a date the server cannot read.
std::string todoWithDue(const std::string& due, bool hasTime) {
  return R"({"kind":"todo","title":"x","tags":[],"due":")" + due + R"(","dueHasTime":)" +
         (hasTime ? "true" : "false") + R"(,"allDay":false,"highPriority":false})";
}

TEST_F(DashboardItemYearsTest, DatesOutsideTheFilesYearsAreRefusedAndNothingIsWritten) {
  const std::string made =
      parseJson(call("POST", "/api/items", todoWithDue("2026-03-12T14:00:00Z", true)).body)["id"]
          .get<std::string>();
  struct YearRequest {
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string error;
  };
  const std::string dueText = "The due date must be between the years 1 and 9999.";
  // A date that is read but lies outside the years gets 422 and a text naming the date; one that
  // cannot be read gets 400 with the path of the field, which is due in a new item and edit.due in
  // an edit.
  const YearRequest requests[] = {
      {"POST", "/api/items", todoWithDue("0000-01-01T00:00:00Z", true), 422, dueText},
      {"POST", "/api/items", todoWithDue("0000-06-01T12:00:00Z", false), 422, dueText},
      // Still year 0 in New York, where the todo is written.
      {"POST", "/api/items", todoWithDue("0001-01-01T03:00:00Z", true), 422, dueText},
      {"POST", "/api/items",
       R"({"kind":"event","title":"x","tags":[],"start":"0000-03-01T10:00:00Z",)"
       R"("end":"0000-03-01T11:00:00Z","dueHasTime":false,"allDay":false,"highPriority":false})",
       422, "The start date must be between the years 1 and 9999."},
      {"PATCH", "/api/items/" + made,
       R"({"edit":{"kind":"todo","title":"x","tags":[],"due":"0000-12-31T10:00:00Z",)"
       R"("dueHasTime":true,"allDay":false,"highPriority":false}})",
       422, dueText},
      // Five digits are no ISO 8601 date here.
      {"POST", "/api/items", todoWithDue("10000-01-01T00:00:00Z", true), 400,
       "Bad request: due: data corrupted: expected an ISO 8601 date-time"},
      {"PATCH", "/api/items/" + made,
       R"({"edit":{"kind":"todo","title":"x","tags":[],"due":"10000-01-01T10:00:00Z",)"
       R"("dueHasTime":true,"allDay":false,"highPriority":false}})",
       400, "Bad request: edit.due: data corrupted: expected an ISO 8601 date-time"},
  };
  const auto before = calendarFiles();
  for (const YearRequest& r : requests) {
    SCOPED_TRACE(r.body);
    const auto response = call(r.method, r.path, r.body);
    EXPECT_EQ(response.status, r.status) << response.body;
    EXPECT_EQ(error(response), r.error);
    EXPECT_EQ(calendarFiles(), before);
  }

  // The last hour of 9999 in New York is a day the files hold, though it is
  // already 10000 in UTC.
  const auto late = call("POST", "/api/items", todoWithDue("9999-12-31T23:00:00-05:00", true));
  ASSERT_EQ(late.status, 201) << late.body;
  const std::string lateId = parseJson(late.body)["id"].get<std::string>();
  const std::string text = testing::readText(*engine->calendars()->fileOf(lateId));
  // The file keeps the local time with its zone, so the year written still has four digits.
  EXPECT_NE(text.find("DUE;TZID=America/New_York:99991231T230000"), std::string::npos) << text;
}

}  // namespace
}  // namespace pavisk
