/*
 * Checks a file input stream whose descriptor is closed on exec, and a file copy that keeps
 * permissions and replaces a destination only on request. The tests work on real files in
 * temporary folders and look at the results through system calls. The copy has two forms: one
 * throws on failure, the other returns false and fills an error code.
 */
#include "support/cloexec_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <string>

#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::readText;
using testing::TempFolder;
using testing::writeText;

// The descriptor of this process open on `file`, if any.
std::optional<int> descriptorOn(const std::filesystem::path& file) {
  // Each entry here is a link from a descriptor number to what it has open. Links that cannot be
  // read are skipped, and the match is on the exact path.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == file)
      return std::stoi(entry.path().filename().string());
  }
  return std::nullopt;
}

TEST(InputFileTest, ReadsEveryByteThroughADescriptorClosedOnExec) {
  TempFolder folder;
  const auto file = folder / "bytes";
  // The length is given because the embedded zero byte would otherwise end the string. The line
  // ending, the zero and the 0xff byte would show up text conversion or an early stop.
  const std::string bytes("line one\r\n\0 and \xff after", 22);
  writeText(file, bytes);
  InputFile in(file);
  ASSERT_TRUE(in);
  const auto fd = descriptorOn(file);
  ASSERT_TRUE(fd);
  // Without this flag, a program started by this process would inherit the open file.
  EXPECT_NE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC, 0);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, bytes);
  in.clear();
  // Offset 5 is just past "line ", so the next word is "one"; extraction stops at the carriage
  // return.
  in.seekg(5);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "one");
}

TEST(InputFileTest, AFileThatCannotBeOpenedLeavesTheStreamFailed) {
  TempFolder folder;
  InputFile missing(folder / "missing");
  EXPECT_FALSE(missing);
  std::string line;
  EXPECT_FALSE(std::getline(missing, line));
}

TEST(CopyFileTest, CopiesTheBytesAndPermissionsAndReplacesOnlyWhenAsked) {
  TempFolder folder;
  const auto from = folder / "from";
  const auto to = folder / "to";
  writeText(from, "first");
  ::chmod(from.c_str(), 0640);
  copyFile(from, to);
  EXPECT_EQ(readText(to), "first");
  struct stat copied {};
  ASSERT_EQ(::stat(to.c_str(), &copied), 0);
  // The mask drops the file type bits and leaves the permissions to compare.
  EXPECT_EQ(copied.st_mode & 07777, 0640u);

  writeText(from, "second, longer");
  std::error_code error;
  // A refused copy must leave the old content in place, in both the returning and the throwing
  // form.
  EXPECT_FALSE(copyFile(from, to, false, error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_THROW(copyFile(from, to), std::filesystem::filesystem_error);
  EXPECT_EQ(readText(to), "first");
  EXPECT_TRUE(copyFile(from, to, true, error)) << error.message();
  EXPECT_EQ(readText(to), "second, longer");
  // Shorter than the content it replaces: without truncation the result would be "3rdond, longer".
  writeText(from, "3rd");
  EXPECT_TRUE(copyFile(from, to, true, error)) << error.message();
  EXPECT_EQ(readText(to), "3rd");
}

TEST(CopyFileTest, TheSameFileUnderAnotherNameOrAFolderIsRefusedAndNothingIsLost) {
  TempFolder folder;
  const auto file = folder / "file";
  writeText(file, "kept");
  // Both names lead to the same data, so opening the destination with truncation would empty the
  // source before it was read.
  std::filesystem::create_hard_link(file, folder / "link");
  std::error_code error;
  EXPECT_FALSE(copyFile(file, folder / "link", true, error));
  EXPECT_EQ(readText(file), "kept");
  EXPECT_FALSE(copyFile(folder.path(), folder / "copy", true, error));
  // A refused source must not leave an empty destination behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "copy"));
  EXPECT_FALSE(copyFile(folder / "missing", folder / "copy", true, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace pavisk
