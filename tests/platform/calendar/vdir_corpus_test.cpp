// The store over a corpus of real-world calendar files that other projects
// collected for their own tests (support/ical_corpus.hpp); skipped without it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/ical_corpus.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

// Runs the calendar store over several hundred real calendar files and checks that it gets through
// them all without changing one. A first store only makes an empty calendar folder. The test
// copies the unpacked files into it as another program would and keeps their text. A second store
// then opens the same folder and is asked for its events and reminders. The log lines captured
// meanwhile tell which files failed wholly or in part, and at the end each file is compared with
// the text kept.
TEST(VdirCorpusTest, EveryFileIsReadWithoutCrashOrHangAndNothingIsWritten) {
  const fs::path archive = testing::icalCorpusArchive();
  if (!fs::exists(archive)) {
    GTEST_SKIP() << "no corpus at " << archive;
  }
  testing::TempFolder unpacked;
  // A missing archive skips the test, but one that is there and cannot be unpacked fails it.
  ASSERT_TRUE(testing::unpackIcalCorpus(archive, unpacked.path())) << archive;

  testing::TempFolder root;
  std::unique_ptr<VdirCalendarStore> store = std::make_unique<VdirCalendarStore>(
      testing::folderStoreOptions(root.path(), [] { return testing::unixTime(1748000000); }));
  CalendarInfo info;
  info.title = "Corpus";
  info.entityType = EntityType::event;
  info.sourceIdentifier = "local";
  // The new calendar's identifier serves as its folder's path below the root. The calendar must be
  // saved before the copying, since copy_file creates no folders.
  const fs::path folder = root.path() / store->saveCalendar(info).identifier;
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(unpacked.path())) {
    if (entry.is_regular_file() && entry.path().extension() == ".ics") {
      // The calendar folder is flat, so the path becomes part of the name: "a/b.ics" is copied as
      // "a_b.ics" and does not clash with "c/b.ics". Should two names still meet, copy_file throws
      // rather than overwrite.
      std::string name = fs::relative(entry.path(), unpacked.path()).string();
      for (char& c : name) {
        c = c == '/' ? '_' : c;
      }
      fs::copy_file(entry.path(), folder / name);
      files.emplace_back(folder / name, testing::readText(folder / name));
    }
  }
  ASSERT_GT(files.size(), 400u);

  // Capturing starts before the second store exists, so that what it logs while opening is caught
  // too.
  ScopedLogCapture logs;
  store.reset();
  store = std::make_unique<VdirCalendarStore>(
      testing::folderStoreOptions(root.path(), [] { return testing::unixTime(1748000000); }));
  // Forty years of occurrences, open and done todos: every item is expanded.
  std::vector<EventRecord> events =
      store->events(testing::unixTime(631152000), testing::unixTime(1893456000), std::nullopt);
  std::vector<ReminderRecord> open = store->incompleteReminders(std::nullopt, std::nullopt);
  std::vector<ReminderRecord> done =
      store->completedReminders(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_GT(events.size(), 1000u);
  EXPECT_GT(open.size() + done.size(), 20u);

  // Files the store could not read at all, and files it read in part.
  std::set<std::string> unread;
  std::set<std::string> partly;
  // Sets count a file once, however often it is logged.
  for (const std::string& line : logs.lines()) {
    for (const auto& [path, text] : files) {
      std::string name = path.filename().string();
      if (line.find("Reading calendar file") != std::string::npos &&
          line.find(name + " failed") != std::string::npos) {
        unread.insert(name);
      } else if (line.find("Reading all of calendar file") != std::string::npos &&
                 line.find(name + " failed") != std::string::npos) {
        partly.insert(name);
      }
    }
  }
  if (std::getenv("QUENBO_CORPUS_LOG") != nullptr) {
    for (const std::string& line : logs.lines()) {
      std::cout << line << "\n";
    }
  }
  // The holiday export whose 34 events each carry an empty "RRULE:": read
  // whole, each event once.
  const std::string holidays = "rie_Germany_Holidays.ics";
  // These two checks would also pass if the file were absent; the count of 34 below rules that
  // out.
  EXPECT_FALSE(unread.contains(holidays));
  EXPECT_FALSE(partly.contains(holidays));
  const auto holidayEvents = std::count_if(events.begin(), events.end(), [](const EventRecord& e) {
    return e.externalIdentifier.ends_with("@calendarlabs.com");
  });
  EXPECT_EQ(holidayEvents, 34);
  std::cout << "corpus: " << files.size() << " files, " << unread.size() << " unread, "
            << partly.size() << " read in part; " << events.size() << " occurrences, "
            << open.size() + done.size() << " todos, " << holidayEvents
            << " events with an empty rule\n";
  // Reading never writes.
  for (const auto& [path, text] : files) {
    EXPECT_EQ(testing::readText(path), text) << path;
  }
}

}  // namespace
}  // namespace pavisk
