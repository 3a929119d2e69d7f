// One occurrence of a repeating event, moved or renamed from the dashboard
// (PATCH /api/items/{id} with the occurrence's start) or moved by its number
// in a chat list: that occurrence changes and no other, as khal reads the
// calendar folder afterwards, and undo puts it back as it was. Deleting or
// editing by list number likewise takes that occurrence. The stores
// are the real ones: the calendar folder behind the item store, the app
// database; the weekly event is made by khal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/server/dashboard_api.hpp"
#include "fakes/manual_clock.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/folder_engine.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

// The weekly standup as khal lists it from its first day to the week after
// the shown occurrence.
const std::vector<std::string> kWeeklyStandups = {
    "2026-11-02 09:00 2026-11-02 09:30 Weekly standup",
    "2026-11-09 09:00 2026-11-09 09:30 Weekly standup",
    "2026-11-16 09:00 2026-11-16 09:30 Weekly standup",
    "2026-11-23 09:00 2026-11-23 09:30 Weekly standup",
    "2026-11-30 09:00 2026-11-30 09:30 Weekly standup",
    "2026-12-07 09:00 2026-12-07 09:30 Weekly standup",
    "2026-12-14 09:00 2026-12-14 09:30 Weekly standup",
    "2026-12-21 09:00 2026-12-21 09:30 Weekly standup",
};
// The occurrence the dashboard and the chat show on Monday, December 14.
constexpr const char* kShownStandup = "2026-12-14T14:00:00Z";

// `lines` with the line `from` replaced by `to` (removed when empty), and
// `to` put in day order.
std::vector<std::string> standupsWith(std::vector<std::string> lines, const std::string& from,
                                      const std::string& to) {
  std::erase(lines, from);
  if (!to.empty()) {
    lines.push_back(to);
    std::sort(lines.begin(), lines.end());
  }
  return lines;
}

class DashboardOccurrenceEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(programs.missing(), "");
    // The user's calendar as khal keeps it, made before the program runs.
    const std::filesystem::path home = folder.calendars() / "home";
    std::filesystem::create_directories(home);
    programs.configureCalendar(home);
    programs.run(programs.khal(), {"new", "-a", "home", "2026-11-02", "09:00", "09:30",
                                   "Weekly standup", "-r", "weekly"});
    engine = std::make_unique<testing::FolderEngine>(folder, clock, testing::newYork());
    api = std::make_unique<DashboardAPI>(engine->store(), engine->items(), engine->engine(),
                                         testing::idleDashboardHooks(), clock, temp / "health.json",
                                         testing::newYork());
    ASSERT_EQ(standups(), kWeeklyStandups);
  }

  // khal's event lines up to the week after the shown occurrence.
  std::vector<std::string> standups() const {
    std::istringstream listed(programs.events("2026-11-01", "2026-12-23"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(listed, line);) {
      if (!line.empty() && line[0] >= '0' && line[0] <= '9')
        lines.push_back(line);
    }
    return lines;
  }

  // The standup the dashboard lists on the day, as the page reads it.
  Json listedStandup() const {
    const auto response = api->handle("GET", "/api/items", {{"kind", "event"}}, "");
    EXPECT_EQ(response.status, 200) << response.body;
    for (const Json& item : Json::parse(response.body)) {
      if (item.value("title", "") == "Weekly standup")
        return item;
    }
    ADD_FAILURE() << "no standup listed: " << response.body;
    return Json::object();
  }

  testing::TempFolder temp;
  testing::DataFolder folder{temp / "data"};
  testing::CalendarPrograms programs{temp.path()};
  // Monday, December 14, before the standup.
  testing::ManualClock clock{nyTime(2026, 12, 14, 8, 0)};
  std::unique_ptr<testing::FolderEngine> engine;
  std::unique_ptr<DashboardAPI> api;
};

TEST_F(DashboardOccurrenceEditsTest, AMoveOrRenameOfTheShownOccurrenceChangesThatOneAndUndoes) {
  struct OccurrenceEditCase {
    const char* name;
    // The patch's fields besides the occurrence.
    const char* fields;
    bool sendsOccurrence;
    // What the reply says of the changed occurrence.
    const char* title;
    const char* start;
    // The line khal shows instead of the shown occurrence's, and which
    // line that is.
    const char* changedFrom;
    const char* changedTo;
  };
  const OccurrenceEditCase cases[] = {
      {"moved", R"("when":"tomorrow 11am")", true, "Weekly standup", "2026-12-15T16:00:00Z",
       "2026-12-14 09:00 2026-12-14 09:30 Weekly standup",
       "2026-12-15 11:00 2026-12-15 11:30 Weekly standup"},
      {"moved by a duration", R"("when":"2h")", true, "Weekly standup", "2026-12-14T15:00:00Z",
       "2026-12-14 09:00 2026-12-14 09:30 Weekly standup",
       "2026-12-14 10:00 2026-12-14 10:30 Weekly standup"},
      {"renamed", R"("title":"  Planning ")", true, "Planning", kShownStandup,
       "2026-12-14 09:00 2026-12-14 09:30 Weekly standup",
       "2026-12-14 09:00 2026-12-14 09:30 Planning"},
      // Without an occurrence the identifier stands for the first one.
      {"moved without an occurrence", R"("when":"tomorrow 11am")", false, "Weekly standup",
       "2026-12-15T16:00:00Z", "2026-11-02 09:00 2026-11-02 09:30 Weekly standup",
       "2026-12-15 11:00 2026-12-15 11:30 Weekly standup"},
  };
  for (const OccurrenceEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json shown = listedStandup();
    ASSERT_EQ(shown.value("start", ""), kShownStandup);
    ASSERT_EQ(shown.value("recurring", false), true);
    const std::string id = shown["id"].get<std::string>();

    std::string body = std::string("{") + c.fields;
    if (c.sendsOccurrence)
      body += std::string(R"(,"occurrenceStart":")") + shown["start"].get<std::string>() + "\"";
    body += "}";
    const auto response = api->handle("PATCH", "/api/items/" + id, {}, body);
    ASSERT_EQ(response.status, 200) << response.body;
    const Json changed = Json::parse(response.body);
    EXPECT_EQ(changed["title"], c.title);
    EXPECT_EQ(changed["start"], c.start);
    EXPECT_EQ(changed["id"], id);
    EXPECT_EQ(standups(), standupsWith(kWeeklyStandups, c.changedFrom, c.changedTo));

    EXPECT_EQ(engine->engine().undo().text, "\u21A9\uFE0F Weekly standup is back as it was.");
    EXPECT_EQ(standups(), kWeeklyStandups);
  }
}

TEST_F(DashboardOccurrenceEditsTest, AnOccurrenceNoLongerThereIsNotFoundAndNothingChanges) {
  const std::string id = listedStandup()["id"].get<std::string>();
  for (const char* fields : {R"("when":"tomorrow 11am")", R"("title":"Planning")"}) {
    SCOPED_TRACE(fields);
    // 10:00 is no occurrence's start.
    const auto response =
        api->handle("PATCH", "/api/items/" + id, {},
                    std::string("{") + fields + R"(,"occurrenceStart":"2026-12-14T15:00:00Z"})");
    EXPECT_EQ(response.status, 422) << response.body;
    EXPECT_EQ(Json::parse(response.body).value("error", ""), "That item no longer exists.");
    EXPECT_EQ(standups(), kWeeklyStandups);
  }
}

// An action by a number of the chat's list, on the occurrence that line
// showed: its messages with the start of each reply, and the line khal then
// shows instead of the occurrence's (none when it is gone).
struct ListedOccurrenceCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;
  const char* changedTo;
  const char* undone;
};

void PrintTo(const ListedOccurrenceCase& c, std::ostream* out) {
  *out << c.name;
}

class ListedOccurrenceTest : public DashboardOccurrenceEditsTest,
                             public ::testing::WithParamInterface<ListedOccurrenceCase> {};

TEST_P(ListedOccurrenceTest, AnActionByListNumberTakesTheOccurrenceTheListShowed) {
  const ListedOccurrenceCase& c = GetParam();
  int sent = 0;
  const auto send = [&](const std::string& text) {
    return engine->engine().handle(text, "guid-" + std::to_string(++sent), std::nullopt, true).text;
  };
  const std::string today = send("today");
  ASSERT_NE(today.find("1. Weekly standup"), std::string::npos) << today;
  for (const auto& [text, reply] : c.steps) {
    SCOPED_TRACE(text);
    const std::string answer = send(text);
    EXPECT_EQ(answer.substr(0, reply.size()), reply) << answer;
  }
  EXPECT_EQ(standups(),
            standupsWith(kWeeklyStandups, "2026-12-14 09:00 2026-12-14 09:30 Weekly standup",
                         c.changedTo));
  EXPECT_EQ(send("undo"), c.undone);
  EXPECT_EQ(standups(), kWeeklyStandups);
}

INSTANTIATE_TEST_SUITE_P(
    ByNumber, ListedOccurrenceTest,
    ::testing::Values(
        ListedOccurrenceCase{
            "move",
            {{"move 1 tomorrow 11am",
              "\u27A1\uFE0F Weekly standup moved to Tomorrow 11:00\u201311:30 AM."}},
            "2026-12-15 11:00 2026-12-15 11:30 Weekly standup",
            "\u21A9\uFE0F Weekly standup is back as it was."},
        ListedOccurrenceCase{"delete",
                             {{"delete 1", "\U0001F5D1 Delete Weekly standup? (yes / no)"},
                              {"yes", "\U0001F5D1 Deleted Weekly standup."}},
                             "",
                             "\u21A9\uFE0F Restored Weekly standup."},
        ListedOccurrenceCase{"edit",
                             {{"edit 1 e planning tue 10am", "\u270F\uFE0F"}},
                             "2026-12-15 10:00 2026-12-15 11:00 Planning",
                             "\u21A9\uFE0F Restored Weekly standup."}),
    [](const ::testing::TestParamInfo<ListedOccurrenceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pavisk
