/*
 * Keeps one current analytics client in a mutex-guarded state and hands events to it. start()
 * builds the client outside the lock, swaps it in and gives out a ticket, and stop() ends the
 * client only for the ticket still current. Tracking and the daily snapshot take the same mutex,
 * so the client they use cannot be destroyed midway. The installation id and the day of the last
 * snapshot are read from and written to the app store's settings.
 */
#include "app/analytics.hpp"

#include <algorithm>
#include <mutex>

#include "app/analytics_client.hpp"
#include "app/app_log.hpp"
#include "app/app_model.hpp"
#include "core/store/app_store.hpp"
#include "support/decimal.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

#ifndef QUENBO_ANALYTICS_TOKEN
#define QUENBO_ANALYTICS_TOKEN ""
#endif
#ifndef QUENBO_ANALYTICS_URL
#define QUENBO_ANALYTICS_URL ""
#endif

namespace pavisk::Analytics {

namespace {

// `ticket` is 0 while no client is current. `lastTicket` only grows, so a number is not given out
// twice: after starts 1 and 2, stop(1) does nothing, stop(2) ends the client, and the next start
// gets 3.
struct State {
  std::mutex mutex;
  std::unique_ptr<AnalyticsClient> client;
  std::uint64_t ticket = 0;
  std::uint64_t lastTicket = 0;
};

State& state() {
  static State shared;
  return shared;
}

// The stored id, else a new one, stored at once. A read that fails gives a
// new id for this run only, so that a stored one is never overwritten.
std::string installID(AppStore& store) {
  try {
    // An empty stored id counts as none and is replaced by a new one.
    if (auto stored = store.setting(std::string(kInstallIDKey)); stored && !stored->empty())
      return *stored;
  } catch (const std::exception& error) {
    AppLog::record("read analytics install id", AppLog::app(), error);
    return text::uppercased(randomUuid());
  }
  const std::string made = text::uppercased(randomUuid());
  try {
    store.setSetting(std::string(kInstallIDKey), made);
  } catch (const std::exception& error) {
    // The new id is still returned when saving fails, so this run has an id, but the next run will
    // not find it.
    AppLog::record("save analytics install id", AppLog::app(), error);
  }
  return made;
}

int count(const std::vector<PavItem>& items, ItemKind kind) {
  return static_cast<int>(std::count_if(items.begin(), items.end(),
                                        [&](const PavItem& item) { return item.kind == kind; }));
}

// A check with no entry in the map counts as failed.
bool passes(const AppModel::HealthMap& health, Check check) {
  const auto found = health.find(check);
  return found != health.end() && found->second;
}

}  // namespace

std::string projectToken() {
  return QUENBO_ANALYTICS_TOKEN;
}

std::string serviceAddress() {
  return QUENBO_ANALYTICS_URL;
}

std::uint64_t start(const Setup& setup) {
  // Checked before installID(), so a refused start writes nothing to the store. The client keeps a
  // reference to the clock, which must therefore outlive it; the store is used only during this
  // call.
  if (setup.token.empty() || setup.serviceAddress.empty() || !setup.poster || !setup.clock ||
      !setup.store)
    return 0;
  AnalyticsClient::Options options;
  options.token = setup.token;
  options.serviceAddress = setup.serviceAddress;
  options.distinctID = installID(*setup.store);
  options.flushInterval = kFlushInterval;
  options.geolocate = false;
  auto made = std::make_unique<AnalyticsClient>(options, setup.poster, *setup.clock);
  Json supers = Json::object();
  supers["app_version"] = setup.appVersion.empty() ? "dev" : setup.appVersion;
  supers["build"] = setup.build.empty() ? "0" : setup.build;
  // Registered before the client is published, so "App Launched" and later events all carry them.
  made->registerSuperProperties(supers);

  std::unique_ptr<AnalyticsClient> replaced;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(state().mutex);
    replaced = std::move(state().client);
    state().client = std::move(made);
    ticket = state().ticket = ++state().lastTicket;
  }
  replaced.reset();  // its loop is joined outside the lock
  // Called after the lock's scope has ended: track() locks the same mutex, which is not recursive.
  track("App Launched");
  return ticket;
}

void stop(std::uint64_t ticket) {
  // Declared outside the locked scope, so the client is destroyed after the mutex is released. Its
  // destructor joins the sending thread, and a post under way would otherwise hold up each caller
  // waiting for the mutex.
  std::unique_ptr<AnalyticsClient> ended;
  {
    std::lock_guard lock(state().mutex);
    if (ticket == 0 || ticket != state().ticket)
      return;
    ended = std::move(state().client);
    state().ticket = 0;
  }
}

bool isOn() {
  std::lock_guard lock(state().mutex);
  return state().client != nullptr;
}

AnalyticsClient* client() {
  std::lock_guard lock(state().mutex);
  return state().client.get();
}

void track(const std::string& name, const std::map<std::string, std::string>& properties) {
  std::lock_guard lock(state().mutex);
  if (!state().client)
    return;
  Json values = Json::object();
  for (const auto& [key, value] : properties)
    values[key] = value;
  state().client->track(name, values);
}

// Compares the stored day with the start of today in the user's calendar, stores today, then
// gathers the values and queues them as an event and as a profile update.
void dailySnapshot(AppModel& model) {
  if (!isOn())
    return;
  const AppEnvironment& env = model.environment();
  const Date today = env.calendar.startOfDay(env.clock->now());
  AppStore& store = model.store();
  try {
    const auto stored = store.setting(std::string(kSnapshotKey));
    const auto day = stored ? decimalNumber(*stored) : std::nullopt;
    // In UTC, a clock at 1700000000 gives today as 1699920000. Once that is stored, later calls
    // return here until the start of day becomes 1700006400. The >= also holds a snapshot back
    // when the clock has been set to an earlier day.
    if (day && Date::fromSecondsSince1970(*day) >= today)
      return;
    // Written before anything is sent; a day that cannot be written sends
    // nothing, or every pass of the day would send one.
    store.setSetting(std::string(kSnapshotKey), shortestDecimal(today.secondsSince1970(), false));
  } catch (const std::exception& error) {
    AppLog::record("save analytics snapshot day", AppLog::app(), error);
    return;
  }

  const AppModel::HealthMap& health = model.health.get();
  const std::vector<PavItem>& open = model.openItems->items();
  int notes = 0;
  try {
    notes = static_cast<int>(store.notes(std::nullopt, 100000).size());
  } catch (const std::exception&) {
    // When the store cannot be read, the size of the model's own list stands in, so the snapshot
    // still goes out; bookmarks are treated the same way.
    notes = static_cast<int>(model.notes->size());
  }
  std::int64_t bookmarks = 0;
  try {
    bookmarks = store.bookmarkCount(Date::distantPast());
  } catch (const std::exception&) {
    bookmarks = static_cast<std::int64_t>(model.bookmarks->size());
  }
  Json properties = Json::object();
  // Only whether there is a handle is sent, not the handle itself; the other values are flags and
  // counts too.
  properties["has_phone"] = !model.handles().empty();
  properties["full_disk_access"] = passes(health, Check::chatDB);
  properties["self_chat_found"] = passes(health, Check::selfChat);
  properties["messages_automation"] = passes(health, Check::messages);
  properties["reminders_access"] = passes(health, Check::reminders);
  properties["calendar_access"] = passes(health, Check::calendars);
  properties["apple_intelligence"] = passes(health, Check::intelligence);
  properties["open_reminders"] = count(open, ItemKind::reminder);
  properties["open_todos"] = count(open, ItemKind::todo);
  properties["open_tasks"] = count(open, ItemKind::task);
  properties["upcoming_events"] = static_cast<int>(model.upcomingEvents->size());
  properties["notes"] = notes;
  properties["bookmarks"] = bookmarks;
  properties["completed_last_week"] = static_cast<int>(model.completed->size());

  std::lock_guard lock(state().mutex);
  // isOn() released the mutex long before this, so the client may have been ended since and is
  // looked at again.
  if (!state().client)
    return;
  state().client->track("Daily Snapshot", properties);
  state().client->setProfile(properties);
}

}  // namespace pavisk::Analytics
