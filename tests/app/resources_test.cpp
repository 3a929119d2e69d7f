#include "app/resources.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::TempFolder;

// The build tree's copy beside the program comes first, then an
// installation's share folder, then the source tree's folder; a folder
// without index.html does not count.
TEST(WebRootTest, BesideTheProgramThenTheInstalledShareFolderThenTheSourceTree) {
  TempFolder root;
  const auto program = root / "prefix" / "bin" / "quenbo";
  const auto beside = root / "prefix" / "bin" / "web";
  const auto installed = root / "prefix" / "share" / "quenbo" / "web";
  const auto source = root / "source" / "web";

  EXPECT_EQ(webRoot(program, source), source);
  EXPECT_EQ(webRoot(std::nullopt, source), source);

  std::filesystem::create_directories(beside);  // a folder without the page
  std::filesystem::create_directories(installed);
  testing::writeText(installed / "index.html", "<html></html>");
  EXPECT_EQ(webRoot(program, source), installed);

  testing::writeText(beside / "index.html", "<html></html>");
  EXPECT_EQ(webRoot(program, source), beside);
}

}  // namespace
}  // namespace pavisk
