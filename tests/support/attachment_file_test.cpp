#include "support/attachment_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>

#include "fakes/stepping_clock.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::SteppingClock;
using testing::TempFolder;

void append(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class AttachmentFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path file = folder / "Audio Message.caf";
  SteppingClock clock;
};

TEST_F(AttachmentFileTest, AFileThatArrivesLateAndGrowsIsCompleteAtTheFirstRepeatedSize) {
  // Created 3 s after the call, growing until 5 s: the reads at 5.0 and 5.5
  // agree.
  clock.onWait([&](double elapsed) {
    if (elapsed >= 3 && elapsed <= 5)
      append(file, "chunk");
  });
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 30, clock));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 5.5);
}

TEST_F(AttachmentFileTest, ACompleteFileNeedsTwoReadsHalfASecondApart) {
  append(file, "whole");
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 30, clock));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 0.5);
  EXPECT_EQ(clock.waits(), 1);
}

TEST_F(AttachmentFileTest, AnEmptyFileIsNeverCompleteButExistsAtTheDeadline) {
  append(file, "");
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 30, clock));
  EXPECT_GE(clock.elapsed(), 30);
  EXPECT_LE(clock.waits(), 61);
}

TEST_F(AttachmentFileTest, AFileThatNeverArrivesIsMissingAtTheDeadline) {
  EXPECT_FALSE(AttachmentFile::waitUntilComplete(file, 30, clock));
  EXPECT_GE(clock.elapsed(), 30);
  EXPECT_LE(clock.waits(), 61);
}

TEST_F(AttachmentFileTest, AFileStillGrowingAtTheDeadlineCountsAsArrived) {
  clock.onWait([&](double) { append(file, "more"); });
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 2, clock));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 2);
}

TEST_F(AttachmentFileTest, ANonPositiveOrNanTimeoutAnswersAtOnce) {
  for (const double timeout : {0.0, -5.0, std::nan("")}) {
    EXPECT_FALSE(AttachmentFile::waitUntilComplete(file, timeout, clock)) << timeout;
  }
  append(file, "here");
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 0, clock));
  EXPECT_EQ(clock.waits(), 0);
}

TEST_F(AttachmentFileTest, AFolderOrAPipeHasNoSizeAndOnlyExists) {
  std::filesystem::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  for (const char* name : {"folder", "pipe"}) {
    SteppingClock fresh;
    EXPECT_TRUE(AttachmentFile::waitUntilComplete(folder / name, 3, fresh)) << name;
    EXPECT_GE(fresh.elapsed(), 3) << name;
  }
}

TEST_F(AttachmentFileTest, ACancelledWaitStopsAtOnce) {
  std::stop_source stop;
  clock.onWait([&](double elapsed) {
    if (elapsed >= 1.5)
      stop.request_stop();
  });
  EXPECT_FALSE(AttachmentFile::waitUntilComplete(file, 30, clock, stop.get_token()));
  EXPECT_EQ(clock.waits(), 3);
  EXPECT_DOUBLE_EQ(clock.elapsed(), 1.5);

  // Stopped before it starts: one read, one refused pause; the answer is
  // whether the file is there.
  append(file, "here");
  SteppingClock fresh;
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 30, fresh, stop.get_token()));
  EXPECT_EQ(fresh.waits(), 1);
}

}  // namespace
}  // namespace pavisk
