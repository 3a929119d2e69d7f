// Each test runs in a data folder of its own (test_homes.hpp): two tests of
// one program, in whichever order they run, never share one, and a test's
// folder is gone once it has ended.

#include "support/test_homes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/files.hpp"
#include "support/paths.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The home of the test that ran first, for the one that runs second.
std::optional<fs::path>& earlierHome() {
  static std::optional<fs::path> home;
  return home;
}

void checkOwnHome() {
  const fs::path home = variable("QUENBO_HOME");
  ASSERT_FALSE(home.empty());
  EXPECT_TRUE(fs::is_directory(home)) << home;
  EXPECT_EQ(paths::dataDirectory(), home);
  EXPECT_EQ(fs::path(variable("XDG_DATA_HOME")).parent_path(), home);
  EXPECT_EQ(fs::path(variable("XDG_CONFIG_HOME")).parent_path(), home);
  // Outside the build tree, where every program used to share one folder.
  EXPECT_EQ(home.string().rfind(fs::temp_directory_path().string(), 0), 0u) << home;
  if (earlierHome()) {
    EXPECT_NE(*earlierHome(), home);
    EXPECT_FALSE(fs::exists(*earlierHome())) << "the earlier test's folder is still there";
  }
  testing::writeText(home / "pavisk.sqlite", "written by this test");
  earlierHome() = home;
}

TEST(TestHomes, OneTestHasAFolderOfItsOwn) {
  checkOwnHome();
}

TEST(TestHomes, AnotherTestHasAnotherFolder) {
  checkOwnHome();
}

}  // namespace
}  // namespace pavisk
