/*
 * Checks reading and changing the settings through /api/settings. A PATCH is checked whole, then
 * stored, announced once through the fixture's `changes` count and answered with the settings as
 * they now read. A refused one must leave the store and that count untouched. Values are also read
 * back from the store, so an answer that merely echoes the request does not pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine/alert_settings.hpp"
#include "support/dashboard_fixture.hpp"

namespace pavisk {
namespace {

class DashboardSettingsTest : public testing::DashboardTest {
 protected:
  Response patch(const std::string& body) { return call("PATCH", "/api/settings", body); }
};

// The body is compared as text, so the order of the keys counts too. Settings without a value,
// here the quiet hours, the digest and the second source's color, are left out and not written as
// null.
TEST_F(DashboardSettingsTest, ReadsTheDefaultsTheHooksAndTheReplySwitch) {
  sources = {{"l1", "Groceries", true, true, "#ff0000"}, {"c1", "Work", false, false, {}}};
  intelligence = true;
  EXPECT_EQ(get("/api/settings").body,
            R"({"alertMode":"unalarmed","leadMinutes":10,"announce":"digest",)"
            R"("repliesOnCapture":false,"sources":[{"id":"l1","title":"Groceries",)"
            R"("isReminders":true,"watched":true,"color":"#ff0000"},{"id":"c1","title":"Work",)"
            R"("isReminders":false,"watched":false}],"intelligence":true})");
}

// What is accepted is wider than what is written back: an end of 24 becomes 0 and "8:5" gains its
// zeros.
TEST_F(DashboardSettingsTest, APatchIsStoredAndReadBackInItsCanonicalForm) {
  const auto response = patch(R"({"alertMode":"all","leadMinutes":0,"quietHours":"22-24",)"
                              R"("digest":"8:5","announce":"instant","repliesOnCapture":true})");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json settings = body(response);
  EXPECT_EQ(settings["alertMode"], "all");
  EXPECT_EQ(settings["leadMinutes"], 0);
  EXPECT_EQ(settings["quietHours"], "22-0");
  EXPECT_EQ(settings["digest"], "08:05");
  EXPECT_EQ(settings["announce"], "instant");
  EXPECT_EQ(settings["repliesOnCapture"], true);
  EXPECT_EQ(store->setting("capture_replies"), "on");
  EXPECT_EQ(changes, 1);

  // An empty string clears a time setting, while a missing key leaves it alone. Turning the
  // replies off removes the stored value, so off and never set are the same state.
  const Json cleared = body(patch(R"({"quietHours":"","digest":"","repliesOnCapture":false})"));
  EXPECT_FALSE(cleared.contains("quietHours"));
  EXPECT_FALSE(cleared.contains("digest"));
  EXPECT_EQ(cleared["repliesOnCapture"], false);
  EXPECT_FALSE(store->setting("capture_replies"));
}

TEST_F(DashboardSettingsTest, QuietAllDaySurvivesTheRoundTrip) {
  // Start 0 and end 24 is quiet all day: it is stored so that it reads back
  // as the same span, in the answer and in every later read.
  const Json settings = body(patch(R"({"quietHours":"0-24"})"));
  // Written like "22-24" above, this span would become "0-0", whose equal ends are refused just as
  // "7-7" is below.
  EXPECT_EQ(settings["quietHours"], "0-24");
  EXPECT_EQ(body(get("/api/settings"))["quietHours"], "0-24");
  const auto loaded = AlertSettings::load(*store).quietHours;
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->isAllDay());
}

// A patch without fields still counts as a change and notifies once.
TEST_F(DashboardSettingsTest, AnEmptyPatchRewritesAndNotifies) {
  const auto response = patch("{}");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(changes, 1);
}

// The order of the checks is fixed and does not follow the body: with both "announce" and
// "alertMode" wrong, the alert mode is reported though it is written second.
TEST_F(DashboardSettingsTest, RefusalsInTheirOrderLeaveEverythingAsItWas) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {R"({"alertMode":"All"})", "Unknown alert mode \u201cAll\u201d."},
      {R"({"alertMode":"off","leadMinutes":500})", "Lead time must be between 0 and 240 minutes."},
      {R"({"leadMinutes":241})", "Lead time must be between 0 and 240 minutes."},
      {R"({"leadMinutes":-1})", "Lead time must be between 0 and 240 minutes."},
      {R"({"quietHours":"7-7"})", "Quiet hours look like 23-7."},
      {R"({"quietHours":"late"})", "Quiet hours look like 23-7."},
      {R"({"digest":"24:00"})", "The digest time looks like 08:00."},
      {R"({"announce":"never","alertMode":"Bad"})", "Unknown alert mode \u201cBad\u201d."},
      {R"({"announce":"never"})", "Unknown setting \u201cnever\u201d."},
  };
  for (const Case& c : cases) {
    const auto response = patch(c.body);
    EXPECT_EQ(response.status, 422) << c.body;
    EXPECT_EQ(error(response), c.message) << c.body;
  }
  // The cases share one store, so this also shows that a valid field beside a bad one is not kept:
  // "off" came with a lead time of 500 and must not have been stored.
  EXPECT_EQ(AlertSettings::load(*store), AlertSettings{});
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace pavisk
