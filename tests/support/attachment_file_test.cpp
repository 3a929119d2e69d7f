/*
 * Exercises the wait for an attachment to finish arriving, the digest of its bytes and the hash
 * under that digest. The waits run on a stepping clock that counts pauses and elapsed seconds, so
 * a 30-second limit costs no real time. A hook called on each pause plays the outside world by
 * growing the file or requesting a stop. The results fix the rule: a size above zero read twice in
 * a row means complete, otherwise the answer at the end is whether the path exists.
 */
#include "support/attachment_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>

#include "fakes/stepping_clock.hpp"
#include "support/fnv1a.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::SteppingClock;
using testing::TempFolder;

// The temporary stream closes at the end of the statement, so the next size read sees the bytes.
// Appending nothing still creates the file.
void append(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class AttachmentFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Only the path is set here; nothing exists there until a test writes it.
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
  // Pauses of 0.5 s fill 30 s in 60; the limit leaves room for one more.
  EXPECT_LE(clock.waits(), 61);
}

TEST_F(AttachmentFileTest, AFileThatNeverArrivesIsMissingAtTheDeadline) {
  EXPECT_FALSE(AttachmentFile::waitUntilComplete(file, 30, clock));
  EXPECT_GE(clock.elapsed(), 30);
  EXPECT_LE(clock.waits(), 61);
}

TEST_F(AttachmentFileTest, AFileStillGrowingAtTheDeadlineCountsAsArrived) {
  // Sizes 4, 8, 12 and 16 at 0.5 to 2.0 s never repeat, so only the deadline ends the wait.
  clock.onWait([&](double) { append(file, "more"); });
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 2, clock));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 2);
}

TEST_F(AttachmentFileTest, ANonPositiveOrNanTimeoutAnswersAtOnce) {
  // Comparisons such as elapsed >= NaN are false, so a deadline check of that form alone would
  // never end the loop.
  for (const double timeout : {0.0, -5.0, std::nan("")}) {
    EXPECT_FALSE(AttachmentFile::waitUntilComplete(file, timeout, clock)) << timeout;
  }
  append(file, "here");
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 0, clock));
  EXPECT_EQ(clock.waits(), 0);
}

TEST_F(AttachmentFileTest, AFolderOrAPipeHasNoSizeAndOnlyExists) {
  std::filesystem::create_directory(folder / "folder");
  // Opening a pipe that has no writer blocks, so the wait must not open the path to learn its
  // size.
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
  // The stop source stays stopped; a new clock drops the hook and the three pauses already
  // counted.
  SteppingClock fresh;
  EXPECT_TRUE(AttachmentFile::waitUntilComplete(file, 30, fresh, stop.get_token()));
  EXPECT_EQ(fresh.waits(), 1);
}

TEST_F(AttachmentFileTest, TheContentDigestTellsFilesApartByTheirBytes) {
  // Two chunks of the reader and a few bytes more.
  std::string large(2 * 65536 + 7, 'x');
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return AttachmentFile::contentDigest(folder / name);
  };
  const auto photo = write("IMG_0001.jpeg", "\xFF\xD8 a beach");
  EXPECT_EQ(write("IMG_0002.jpeg", "\xFF\xD8 a beach"), photo) << "a copy";
  EXPECT_NE(write("IMG_0003.jpeg", "\xFF\xD8 a bench"), photo) << "one byte differs";
  const auto whole = write("large", large);
  EXPECT_EQ(write("large copy", large), whole);
  // Offset 65539 lies past the first 65536-byte chunk, and the size is unchanged, so only the hash
  // can differ.
  large[65536 + 3] = 'y';
  EXPECT_NE(write("large changed", large), whole) << "a byte of the second chunk differs";
  // Two missing digests would also compare equal above.
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->substr(0, whole->find(':')), std::to_string(2 * 65536 + 7));
  EXPECT_EQ(write("empty", ""), "0:cbf29ce484222325") << "the hash of nothing";

  std::filesystem::create_directory(folder / "folder");
  EXPECT_EQ(AttachmentFile::contentDigest(folder / "folder"), std::nullopt);
  EXPECT_EQ(AttachmentFile::contentDigest(folder / "missing"), std::nullopt);
}

// The digest's hash, and the identifiers the calendar folder makes, read
// their bytes in pieces or whole alike.
TEST(Fnv1aTest, IsThePublishedHashWholeOrInPieces) {
  static_assert(fnv1a("") == kFnv1aOffsetBasis);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a("foobar"), 0x85944171f73967e8ULL);
  // The second argument carries the hash so far, which lets a file be hashed chunk by chunk.
  EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
}

}  // namespace
}  // namespace pavisk
