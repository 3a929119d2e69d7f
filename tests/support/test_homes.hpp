#pragma once

// Every test its own data folder. The programs find their data through
// QUENBO_HOME (and, without it, the XDG folders), and CTest runs the test
// programs side by side: a folder shared by two of them lets one test see,
// lock or delete what another wrote. The listener points QUENBO_HOME,
// XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh folder before each test and
// removes that folder after it; outside the tests (suite set-ups, static
// fixtures) they point at a folder of the program's own. All of it lives
// in one temporary folder per run of the program, removed at its end, and
// the variables get their old values back. PAVISK_TEST_HOME names the
// current home too: a test program that a test starts (and may kill before
// it cleans up) makes its folder inside that test's home.
//
// The test programs' main() (test_main.cpp) installs it; a test that needs
// a folder it can name uses TempFolder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace pavisk::testing {

class TestHomes : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override;
  void OnTestStart(const ::testing::TestInfo&) override;
  void OnTestEnd(const ::testing::TestInfo&) override;
  void OnTestProgramEnd(const ::testing::UnitTest&) override;

 private:
  // Makes `folder` and points the variables into it.
  static void pointAt(const std::filesystem::path& folder);

  std::filesystem::path run_;  // this run's folder
  std::optional<std::filesystem::path> test_;
  int tests_ = 0;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace pavisk::testing
