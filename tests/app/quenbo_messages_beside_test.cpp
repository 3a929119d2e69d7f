// The program finds quenbo-messages beside itself before looking on PATH:
// started from the build folder with a PATH that lacks that folder, it still
// answers in the chat.

#include <gtest/gtest.h>

#include <sstream>

#include "support/messages_channel.hpp"
#include "support/program_process.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

TEST(QuenboMessagesBeside, AProgramStartedFromTheBuildFolderAnswersWithoutItOnPath) {
  const std::filesystem::path programFolder = std::filesystem::path(QUENBO_PROGRAM).parent_path();
  // The build writes the stand-in beside the program.
  ASSERT_TRUE(std::filesystem::exists(programFolder / "quenbo-messages"));
  const std::string path = "/usr/local/bin:/usr/bin:/bin";
  std::istringstream folders(path);
  for (std::string entry; std::getline(folders, entry, ':');) {
    ASSERT_NE(std::filesystem::path(entry), programFolder);
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(entry) / "quenbo-messages"))
        << "a quenbo-messages in " << entry << " would hide what this shows";
  }

  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  ProgramProcess program(QUENBO_PROGRAM, home.path(), home / "quenbo.log",
                         {"--headless", "--handle", "me@example.com"}, {{"PATH", path}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();
  EXPECT_EQ(program.log().find("not ready: can't send through Messages"), std::string::npos)
      << program.log();

  phone.send("replies on");
  ASSERT_TRUE(eventually([&] { return occurrences(phone.show(), "📓") == 1; }))
      << phone.show() << program.log();
  EXPECT_EQ(program.stop(), 0) << program.log();

  // The same program alone in a folder, with the same PATH, finds none and
  // says so: what found it above was the folder beside the program.
  TempFolder alone;
  std::error_code linked;
  std::filesystem::create_hard_link(QUENBO_PROGRAM, alone / "quenbo", linked);
  if (linked)
    GTEST_SKIP() << "no hard link to the program here: " << linked.message();
  ProgramProcess lonely(alone / "quenbo", home.path(), home / "alone.log", {"--headless"},
                        {{"PATH", path}});
  ASSERT_TRUE(eventually([&] {
    return lonely.log().find("running; the listener is") != std::string::npos;
  })) << lonely.log();
  EXPECT_NE(lonely.log().find("not ready: can't send through Messages (quenbo-messages): Quenbo "
                              "can't run quenbo-messages"),
            std::string::npos)
      << lonely.log();
  EXPECT_EQ(lonely.stop(), 0) << lonely.log();
}

}  // namespace
}  // namespace pavisk::testing
