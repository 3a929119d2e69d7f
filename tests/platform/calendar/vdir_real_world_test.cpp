// Files that other calendar programs write, with their faults and habits: the
// store reads what it can of them and edits them without breaking them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/support/core_log.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::unixTime;
using testing::writeText;

constexpr double kJune1NewYork = 1748750400;
constexpr double kJuly1NewYork = 1751342400;

std::string calendarWith(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& start, const std::string& title,
                  const std::string& more = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + start + "\r\nSUMMARY:" + title + "\r\n" +
         more + "END:VEVENT\r\n";
}

class VdirRealWorldTest : public ::testing::Test {
 protected:
  VdirRealWorldTest() { open(); }

  void open() {
    store_.reset();
    store_ = std::make_unique<VdirCalendarStore>(
        testing::folderStoreOptions(folder_.path(), [] { return unixTime(1748000000); }));
  }

  fs::path dir() const { return folder_.path() / "local" / "calendar"; }

  std::vector<EventRecord> june() const {
    return store_->events(unixTime(kJune1NewYork), unixTime(kJuly1NewYork), std::nullopt);
  }

  std::vector<std::string> juneTitles() const {
    std::vector<std::string> out;
    for (const EventRecord& e : june()) {
      out.push_back(e.title);
    }
    return out;
  }

  EventRecord juneEvent(const std::string& title) const {
    std::vector<EventRecord> all = june();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const EventRecord& e) { return e.title == title; });
    EXPECT_NE(it, all.end()) << title;
    return it == all.end() ? EventRecord{} : *it;
  }

  static size_t linesWith(const ScopedLogCapture& logs, const std::string& text) {
    std::vector<std::string> lines = logs.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  testing::TempFolder folder_;
  std::unique_ptr<VdirCalendarStore> store_;
};

TEST_F(VdirRealWorldTest, ADamagedFileIsReadAsFarAsItCanBeAndNeverWrittenBack) {
  const std::string text =
      calendarWith(event("one", "20250604T150000Z", "One", "X-APPLE-RADIUS=49.9\r\n") +
                   "BEGIN:VEVENT\r\nUID:two\r\nDTSTART:20250605T150000Z\r\nSUMMARY:Two\r\n"
                   "END:VEVNT\r\n");
  writeText(dir() / "damaged.ics", text);
  ScopedLogCapture logs;
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"One", "Two"}));
  juneTitles();
  EXPECT_EQ(linesWith(logs, "damaged.ics"), 1u);
  EXPECT_EQ(linesWith(logs, "2 unreadable parts left out, the first: malformed content line"), 1u);

  EventRecord one = juneEvent("One");
  one.title = "Changed";
  try {
    store_->saveEvent(one, EventSpan::thisEvent);
    ADD_FAILURE() << "the edit of a damaged file was written";
  } catch (const CalendarStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be read whole"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readText(dir() / "damaged.ics"), text);
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(VdirRealWorldTest, AnUnreadableItemIsLeftOutAndKeptWhenItsNeighbourIsEdited) {
  writeText(dir() / "mixed.ics",
            calendarWith(event("bad", "tomorrow", "Bad", "RRULE:FREQ=SOMETIMES\r\n") +
                         event("good", "20250604T150000Z", "Good")));
  ScopedLogCapture logs;
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(linesWith(logs, "mixed.ics failed: an item left out, bad: unreadable DTSTART"), 1u);

  EventRecord good = juneEvent("Good");
  good.title = "Better";
  store_->saveEvent(good, EventSpan::thisEvent);
  EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Better"}));
  std::string after = readText(dir() / "mixed.ics");
  EXPECT_NE(after.find("UID:bad\r\nDTSTART:tomorrow\r\nSUMMARY:Bad\r\nRRULE:FREQ=SOMETIMES\r\n"),
            std::string::npos)
      << after;
}

TEST_F(VdirRealWorldTest, OfSeveralRevisionsTheNewestIsReadAndEdited) {
  struct Case {
    const char* name;
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {"higher sequence first",
       event("rev", "20250604T150000Z", "New", "SEQUENCE:3\r\n") +
           event("rev", "20250603T150000Z", "Old", "SEQUENCE:2\r\n"),
       "New"},
      {"higher sequence last",
       event("rev", "20250603T150000Z", "Old", "SEQUENCE:1\r\n") +
           event("rev", "20250604T150000Z", "New", "SEQUENCE:2\r\n"),
       "New"},
      {"equal sequences: the last",
       event("rev", "20250603T150000Z", "Old") + event("rev", "20250604T150000Z", "New"), "New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir() / "rev.ics", calendarWith(c.body));
    open();
    ASSERT_EQ(juneTitles(), (std::vector<std::string>{c.shown}));
    EventRecord shown = juneEvent(c.shown);
    shown.title = "Edited";
    store_->saveEvent(shown, EventSpan::thisEvent);
    std::string after = readText(dir() / "rev.ics");
    EXPECT_NE(after.find("SUMMARY:Old"), std::string::npos) << after;
    EXPECT_EQ(after.find("SUMMARY:New"), std::string::npos) << after;
    EXPECT_EQ(juneTitles(), (std::vector<std::string>{"Edited"}));
    fs::remove(dir() / "rev.ics");
  }
}

}  // namespace
}  // namespace pavisk
