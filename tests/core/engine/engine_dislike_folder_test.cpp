// A dislike over the calendar folder, as the program keeps it: what is no
// message of the user's leaves a capture the capture's. A day written as a
// date in the files is read at midnight of the zone of the moment, so a
// start in another zone reads other instants for the same days; an
// emphasis sets the priority; the snooze of an item's own alarm moves its
// due time. A dislike on the capture's reply takes each back, and undo
// brings each back as it was.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/folder_engine.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyTime;

class EngineDislikeFolderTest : public ::testing::Test {
 protected:
  // The program (its engine) started on the folder in `zone`; on a new
  // folder when `fresh`.
  void startIn(const Calendar& zone, bool fresh = false) {
    engine_.reset();
    if (fresh)
      home = std::make_unique<testing::TempFolder>();
    engine_ =
        std::make_unique<testing::FolderEngine>(testing::DataFolder{home->path()}, clock, zone);
  }
  Engine& engine() { return engine_->engine(); }
  EngineReply handle(const std::string& text) {
    return engine().handle(text, std::nullopt, std::nullopt, true);
  }
  std::string dislike(const EngineReply& reply) {
    return engine()
        .tapback(TapbackAction::undoCapture, reply.itemID.value_or(""), reply.change)
        .text;
  }
  // The item with the title `title` (an item brought back by undo may have
  // another identifier).
  PavItem item(const std::string& title) {
    std::vector<PavItem> all = engine_->items().incompleteReminders(std::nullopt);
    for (PavItem& event :
         engine_->items().events(nyTime(2026, 1, 1, 0, 0), nyTime(2027, 1, 1, 0, 0)))
      all.push_back(std::move(event));
    for (const PavItem& found : all) {
      if (found.title == title)
        return found;
    }
    ADD_FAILURE() << "no item " << title;
    return PavItem{};
  }
  static std::string dayOf(std::optional<Date> date, const Calendar& zone) {
    if (!date)
      return "none";
    const DateComponents c = zone.components(*date);
    return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
  }

  std::unique_ptr<testing::TempFolder> home = std::make_unique<testing::TempFolder>();
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  std::unique_ptr<testing::FolderEngine> engine_;
};

TEST_F(EngineDislikeFolderTest, CapturesReadInAnotherZoneAreTakenBackAndComeBackOnTheirDays) {
  for (const char* zoneName : {"Pacific/Auckland", "Pacific/Honolulu"}) {
    SCOPED_TRACE(zoneName);
    startIn(newYork(), true);
    handle("replies on");
    const EngineReply rent = handle("t pay rent fri");
    const EngineReply conference = handle("e conference sat");
    const EngineReply call = handle("r call mum tomorrow 10am");
    const EngineReply lunch = handle("e lunch fri 1pm");
    ASSERT_TRUE(rent.change && conference.change && call.change && lunch.change);
    ASSERT_TRUE(item("Conference").allDay);
    ASSERT_FALSE(item("Pay rent").dueHasTime);
    EXPECT_EQ(engine().tapback(TapbackAction::important, *call.itemID).text,
              "\u203C\uFE0F Call mum is now high priority.");

    const Calendar zone = *Calendar::inZone(zoneName);
    startIn(zone);
    ASSERT_NE(item("Pay rent").due, nyTime(2026, 3, 13, 0, 0));
    EXPECT_EQ(dislike(rent), "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.");
    EXPECT_EQ(dislike(conference), "\u21A9\uFE0F Removed Conference. Send undo to bring it back.");
    EXPECT_EQ(dislike(call), "\u21A9\uFE0F Removed Call mum. Send undo to bring it back.");
    EXPECT_EQ(dislike(lunch), "\u21A9\uFE0F Removed Lunch. Send undo to bring it back.");
    EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Restored Lunch.");
    EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Restored Call mum.");
    EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Restored Conference.");
    EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Restored Pay rent.");

    EXPECT_EQ(dayOf(item("Pay rent").due, zone), "2026-3-13");
    EXPECT_EQ(dayOf(item("Conference").start, zone), "2026-3-14");
    EXPECT_EQ(item("Call mum").due, nyTime(2026, 3, 11, 10, 0));
    EXPECT_EQ(item("Call mum").priority, Priority::high);
    EXPECT_EQ(item("Lunch").start, nyTime(2026, 3, 13, 13, 0));
  }
}

// An emphasis taken back by undo in another zone gives back the priority and
// nothing else: the day stays the day it was.
TEST_F(EngineDislikeFolderTest, AnEmphasisUndoneInAnotherZoneLeavesTheDay) {
  startIn(newYork());
  handle("replies on");
  const EngineReply rent = handle("t pay rent fri");
  engine().tapback(TapbackAction::important, *rent.itemID);
  const Calendar honolulu = *Calendar::inZone("Pacific/Honolulu");
  startIn(honolulu);
  EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Pay rent is back as it was.");
  EXPECT_EQ(item("Pay rent").priority, Priority::none);
  EXPECT_EQ(dayOf(item("Pay rent").due, honolulu), "2026-3-13");
  EXPECT_EQ(dislike(rent), "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.");
}

// The snooze of a reminder's own alarm (its notice's "Snooze 1h") moves its
// due time and is no change of the capture, also once undone; a snooze the
// user texts is.
TEST_F(EngineDislikeFolderTest, TheSnoozeOfAnAlarmLeavesTheCaptureItsOwn) {
  startIn(newYork());
  handle("replies on");
  const EngineReply call = handle("r call mum today at 5pm");
  const EngineReply plumber = handle("r call the plumber today at 6pm");
  const EngineReply dentist = handle("r call the dentist today at 7pm");
  const auto snoozeAlarm = [&](const EngineReply& reply) {
    return engine()
        .snooze(std::nullopt, "1h", *reply.itemID, EngineRef::item(*reply.itemID), true)
        .text;
  };
  EXPECT_EQ(snoozeAlarm(call), "\U0001F4A4 Call mum moved to Today 10:00 AM.");
  EXPECT_EQ(snoozeAlarm(plumber), "\U0001F4A4 Call the plumber moved to Today 10:00 AM.");
  EXPECT_EQ(handle("undo").text, "\u21A9\uFE0F Call the plumber is back as it was.");
  EXPECT_EQ(item("Call the plumber").due, nyTime(2026, 3, 10, 18, 0));
  handle("today");
  const std::string texted = handle("snooze 3 2h").text;
  ASSERT_EQ(texted.rfind("\U0001F4A4 Call the dentist moved to", 0), 0u) << texted;

  EXPECT_EQ(dislike(call), "\u21A9\uFE0F Removed Call mum. Send undo to bring it back.");
  EXPECT_EQ(dislike(plumber), "\u21A9\uFE0F Removed Call the plumber. Send undo to bring it back.");
  EXPECT_EQ(dislike(dentist), "\U0001F44E That one was already changed, so I left it alone.");
  EXPECT_EQ(handle("Undo").text, "\u21A9\uFE0F Restored Call the plumber.");
  EXPECT_EQ(handle("UNDO").text, "\u21A9\uFE0F Restored Call mum.");
  EXPECT_EQ(item("Call mum").due, nyTime(2026, 3, 10, 10, 0));
}

}  // namespace
}  // namespace pavisk
