// Usage analytics against a real HTTP service on 127.0.0.1: batches every
// 60 s on the injected clock, a refused batch sent again without loss or
// duplicates, the once-a-day snapshot, and nothing at all without a token.

#include "app/analytics.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/analytics_client.hpp"
#include "core/store/app_store.hpp"
#include "platform/http/curl_http_poster.hpp"
#include "support/local_http_server.hpp"
#include "support/app_fixture.hpp"
#include "support/items.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace pavisk::testing {
namespace {

// Runs the client against a local server, with two clocks: sendClock drives the flushes, while the
// fixture's own clock gives the model its day.
class AnalyticsTest : public AppFixture {
 protected:
  AnalyticsTest() { accept(); }
  // Stops the client while the clock, the store and the server it uses still exist, since members
  // and the base are destroyed after this body. The ticket is still 0 in tests that never called
  // startAnalytics.
  ~AnalyticsTest() override { Analytics::stop(ticket); }

  // Sets the answer for later batches; calling it again in mid-test switches the service between
  // refusing and taking them.
  void accept(int status = 200) {
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Refused";
    reply.body = "{}";
    service.route("/batch", reply);
  }

  // The clock and the store are plain pointers into the fixture, and the model has to exist before
  // this is called.
  Analytics::Setup setup() {
    Analytics::Setup made;
    made.token = "project-token";
    made.serviceAddress = service.url("/batch");
    made.poster = std::make_shared<CurlHttpPoster>();
    made.clock = &sendClock;
    made.store = &model->store();
    made.appVersion = "1.2.3";
    return made;
  }

  // Keeps a model that is already there, so a test can fill it first, or start a second run on the
  // same store.
  AnalyticsClient& startAnalytics() {
    if (!model)
      make();
    ticket = Analytics::start(setup());
    EXPECT_NE(ticket, 0u);
    return *Analytics::client();
  }

  // Moves the client's clock one flush interval on, once the client waits
  // for it, and returns when that flush is over.
  void flushOnce() {
    AnalyticsClient& client = *Analytics::client();
    // The client must already be waiting before the clock moves. If it began its wait after the
    // advance, it would count a full interval from the new time and awaitFlushes would hang.
    sendClock.awaitWaiters();
    // Read before the advance, or a quick flush could already be counted in it and the wait below
    // would ask for one too many.
    const auto before = client.flushes();
    sendClock.advance(Analytics::kFlushInterval);
    client.awaitFlushes(before + 1);
  }

  // The records of every batch the service received, in order.
  std::vector<std::vector<Json>> batches() const {
    std::vector<std::vector<Json>> all;
    // Refused requests are included, so a batch sent again appears once for each attempt.
    for (const auto& request : service.requests()) {
      const Json batch = parseJson(request.body);
      all.emplace_back(batch.at("records").begin(), batch.at("records").end());
    }
    return all;
  }

  LocalHttpServer service;
  // The client's clock; the model's moves across days without a flush.
  ManualClock sendClock{start()};
  // Zero is what start() returns when analytics stays off.
  std::uint64_t ticket = 0;
};

std::vector<std::string> names(const std::vector<Json>& records) {
  std::vector<std::string> out;
  // A record without a name is listed by its type, which is how the profile record appears as
  // "profile". The fallback is evaluated for each record, so each needs a type.
  for (const Json& record : records)
    out.push_back(record.value("name", record.at("type").get<std::string>()));
  return out;
}

TEST_F(AnalyticsTest, WithoutATokenOrAnAddressNothingIsMadeKeptOrSent) {
  AppModel& model = make();
  // The first round clears the token and the second the address; either one missing is enough to
  // keep analytics off.
  for (int missing = 0; missing < 2; ++missing) {
    SCOPED_TRACE(missing);
    Analytics::Setup off = setup();
    (missing == 0 ? off.token : off.serviceAddress).clear();
    EXPECT_EQ(Analytics::start(off), 0u);
    EXPECT_FALSE(Analytics::isOn());
    // With no client running, tracking and the snapshot must do nothing, and the checks after the
    // loop show that neither left a setting behind.
    Analytics::track("Dashboard Opened", {{"view", "today"}});
    Analytics::dailySnapshot(model);
  }
  EXPECT_EQ(model.store().setting(std::string(Analytics::kInstallIDKey)), std::nullopt);
  EXPECT_EQ(model.store().setting(std::string(Analytics::kSnapshotKey)), std::nullopt);
  // No client waits on the clock to send anything later.
  sendClock.advance(3600);
  EXPECT_TRUE(service.requests().empty());
  // This build carries neither, so the program itself starts with analytics off.
  EXPECT_EQ(Analytics::projectToken(), "");
  EXPECT_EQ(Analytics::serviceAddress(), "");
}

TEST_F(AnalyticsTest, EventsGoInBatchesEverySixtySecondsAsTheInstallation) {
  startAnalytics();
  Analytics::track("Dashboard Opened", {{"view", "today"}});
  Analytics::track("Onboarding Completed", {{"healthy", "true"}});
  sendClock.awaitWaiters();
  // One second short of the interval nothing may go out. flushOnce then adds 60 s more, which
  // takes the clock to 119 s and past the mark.
  sendClock.advance(59);
  EXPECT_EQ(Analytics::client()->flushes(), 0u);
  EXPECT_TRUE(service.requests().empty());
  flushOnce();

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  const Json batch = parseJson(requests[0].body);
  EXPECT_EQ(batch.at("token"), "project-token");
  EXPECT_EQ(batch.at("geolocate"), false);
  const std::vector<Json> records = batches()[0];
  // start() itself tracks "App Launched", so it comes ahead of the two events tracked here.
  EXPECT_EQ(names(records),
            (std::vector<std::string>{"App Launched", "Dashboard Opened", "Onboarding Completed"}));
  const auto id = model->store().setting(std::string(Analytics::kInstallIDKey));
  ASSERT_TRUE(id);
  // The usual text form of a UUID: 32 hexadecimal digits and 4 hyphens, here in capitals.
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(id->find_first_not_of("0123456789ABCDEF-"), std::string::npos) << *id;
  for (const Json& record : records) {
    EXPECT_EQ(record.at("distinctID"), *id);
    // The flush came 119 s later, so a time stamped on sending would differ from start().
    EXPECT_EQ(record.at("time").get<double>(), start().secondsSince1970());  // when tracked
    EXPECT_EQ(record.at("properties").at("app_version"), "1.2.3");
    // setup() gives a version but no build, and the record then carries "0".
    EXPECT_EQ(record.at("properties").at("build"), "0");
  }
  EXPECT_EQ(records[1].at("properties").at("view"), "today");
  // Texts stay texts.
  EXPECT_EQ(records[2].at("properties").at("healthy"), "true");
  EXPECT_EQ(Analytics::client()->queued(), 0u);

  // A flush with nothing queued sends nothing; many events go 50 to a batch.
  flushOnce();
  EXPECT_EQ(service.requests().size(), 1u);
  for (int i = 0; i < 120; ++i)
    Analytics::track("Command Used", {{"command", std::to_string(i)}});
  flushOnce();
  const auto all = batches();
  // The first batch plus three for the 120 events: 50, 50 and 20. The last record of the last
  // batch is number 50 + 50 + 19 = 119, so order holds across batches.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].size(), 50u);
  EXPECT_EQ(all[2].size(), 50u);
  EXPECT_EQ(all[3].size(), 20u);
  EXPECT_EQ(all[1][0].at("properties").at("command"), "0");
  EXPECT_EQ(all[3][19].at("properties").at("command"), "119");
}

TEST_F(AnalyticsTest, ARefusedBatchGoesAgainWholeAndOnceTaken) {
  startAnalytics();
  // Set after the start but before the clock moves, so "App Launched" is still queued and meets
  // the refusal too.
  accept(500);
  Analytics::track("Item Created", {{"kind", "todo"}, {"via", "phone"}});
  flushOnce();
  ASSERT_EQ(service.requests().size(), 1u);
  // Both records stay queued after the refusal: "App Launched" and "Item Created".
  EXPECT_EQ(Analytics::client()->queued(), 2u);

  // Tracked while the refused records wait, so it has to line up behind them.
  Analytics::track("Ask Used", {{"agent", "entries"}, {"via", "app"}});
  flushOnce();  // refused again
  accept(200);
  flushOnce();
  flushOnce();  // nothing left
  const auto all = batches();
  // Four flushes make three requests: two refused, one taken, and the last with nothing to send.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(names(all[0]), (std::vector<std::string>{"App Launched", "Item Created"}));
  EXPECT_EQ(names(all[2]), (std::vector<std::string>{"App Launched", "Item Created", "Ask Used"}));
  // The same records, by id, in the same order: the service can drop a
  // record it took twice, and none is missing.
  for (std::size_t i = 0; i < all[0].size(); ++i)
    EXPECT_EQ(all[2][i].at("id"), all[0][i].at("id"));
  // The batch that was taken equals the second refused one in full, times and properties included,
  // not just in its ids.
  EXPECT_EQ(all[2], (std::vector<Json>{all[1][0], all[1][1], all[1][2]}));
  std::set<std::string> ids;
  for (const Json& record : all[2])
    ids.insert(record.at("id").get<std::string>());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(Analytics::client()->queued(), 0u);
}

TEST_F(AnalyticsTest, OneSnapshotACalendarDayWithItsFourteenProperties) {
  AppModel& model = make();
  model.handle = "me@example.com";
  // Messages and intelligence are false and the rest true, so a check reported under the wrong
  // name is likely to show.
  model.health = AppModel::HealthMap{{Check::chatDB, true},    {Check::selfChat, true},
                                     {Check::messages, false}, {Check::reminders, true},
                                     {Check::calendars, true}, {Check::intelligence, false}};
  model.openItems = std::vector<PavItem>{listedItem("1", ItemKind::reminder, "a", "Reminders"),
                                         listedItem("2", ItemKind::todo, "b", "Todos"),
                                         listedItem("3", ItemKind::todo, "c", "Todos")};
  model.upcomingEvents = std::vector<PavItem>{listedItem("4", ItemKind::event, "d", "Home")};
  model.completed = std::vector<PavItem>{listedItem("5", ItemKind::reminder, "e", "Reminders")};
  // Notes and bookmarks are counted from the store, so they are saved there and not set on the
  // model like the lists above.
  model.store().addNote("the spare key is under the pot", std::nullopt, std::nullopt, clock.now());
  for (const char* link : {"https://example.com/a", "https://example.com/b"})
    model.store().saveBookmark(*Url::parse(link), std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, {}, std::nullopt, clock.now());
  startAnalytics();
  Analytics::dailySnapshot(model);
  Analytics::dailySnapshot(model);  // the same day: nothing more
  // The setting holds the start of the New York day in seconds since 1970, written as decimal
  // text.
  const Date today = newYork().startOfDay(clock.now());
  EXPECT_EQ(model.store().setting(std::string(Analytics::kSnapshotKey)),
            shortestDecimal(today.secondsSince1970(), false));
  flushOnce();
  std::vector<Json> records = batches().at(0);
  // One snapshot makes two records, the event and the profile; the second call on the same day
  // added neither.
  ASSERT_EQ(names(records),
            (std::vector<std::string>{"App Launched", "Daily Snapshot", "profile"}));
  const Json expected = Json::parse(R"({
      "has_phone": true, "full_disk_access": true, "self_chat_found": true,
      "messages_automation": false, "reminders_access": true, "calendar_access": true,
      "apple_intelligence": false, "open_reminders": 1, "open_todos": 2, "open_tasks": 0,
      "upcoming_events": 1, "notes": 1, "bookmarks": 2, "completed_last_week": 1})");
  Json snapshot = records[1].at("properties");
  // Tracked events carry the version and build on top of their own properties. The profile's set
  // does not, so it is compared below as it stands.
  snapshot.erase("app_version");
  snapshot.erase("build");
  EXPECT_EQ(snapshot.dump(), expected.dump());  // names, types and order
  EXPECT_EQ(records[2].at("set").dump(), expected.dump());

  // The first pass after midnight sends the next day's.
  clock.set(today.adding(86400 + 60));
  // The model's clock now reads one minute past the next midnight. sendClock has not moved, so
  // both calls are over before the next flush.
  Analytics::dailySnapshot(model);
  Analytics::dailySnapshot(model);
  flushOnce();
  EXPECT_EQ(names(batches().at(1)), (std::vector<std::string>{"Daily Snapshot", "profile"}));

  // A day stored ahead of today (the clock was set back) holds them back
  // until that day comes.
  model.store().setSetting(std::string(Analytics::kSnapshotKey),
                           shortestDecimal(today.adding(5 * 86400).secondsSince1970(), false));
  // The stored day is five days after the first and the clock stands at two, so the snapshot is
  // skipped and the flush finds nothing to send.
  clock.set(today.adding(2 * 86400 + 60));
  Analytics::dailySnapshot(model);
  flushOnce();
  EXPECT_EQ(batches().size(), 2u);
}

TEST_F(AnalyticsTest, TheInstallIDStaysAcrossRunsAndANewOneFollowsItsRemoval) {
  startAnalytics();
  const auto first = model->store().setting(std::string(Analytics::kInstallIDKey));
  // Stopping and starting again on the same store stands for a second run of the program.
  Analytics::stop(ticket);
  EXPECT_FALSE(Analytics::isOn());
  startAnalytics();
  EXPECT_EQ(model->store().setting(std::string(Analytics::kInstallIDKey)), first);
  Analytics::stop(ticket);
  // Setting no value removes the stored id, so the next start has to make a new one.
  model->store().setSetting(std::string(Analytics::kInstallIDKey), std::nullopt);
  startAnalytics();
  const auto made = model->store().setting(std::string(Analytics::kInstallIDKey));
  ASSERT_TRUE(made);
  EXPECT_NE(made, first);
  flushOnce();
  // The first two runs were stopped before an interval passed, so the first batch to arrive is the
  // third run's and carries the new id.
  EXPECT_EQ(batches().at(0).at(0).at("distinctID"), *made);
}

TEST_F(AnalyticsTest, TheProgramStartsItWithTheBuildsTokenAndEndsItWithItsRun) {
  // Here the model starts and stops analytics itself from its environment, so the fixture's ticket
  // stays 0.
  AppEnvironment env = environment();
  env.analyticsToken = "project-token";
  env.analyticsAddress = service.url("/batch");
  env.analyticsPoster = std::make_shared<CurlHttpPoster>();
  model = AppModel::make(env, loop);
  model->start();
  ASSERT_TRUE(Analytics::isOn());
  // Flushes directly, because this client was not given sendClock and flushOnce could not drive
  // it.
  Analytics::client()->flush();
  const auto all = batches();
  ASSERT_FALSE(all.empty());
  const auto sent = names(all[0]);
  // The launch event comes first, and the model's start also took the day's snapshot without being
  // asked.
  EXPECT_EQ(sent.front(), "App Launched");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "Daily Snapshot"), sent.end());
  model->shutdown();
  EXPECT_FALSE(Analytics::isOn());
}

}  // namespace
}  // namespace pavisk::testing
