#include "app/module_loader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "fakes/stepping_clock.hpp"
#include "support/failures.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::failureText;
using testing::runTool;
using testing::SteppingClock;
using testing::TempFolder;
using testing::thrown;

// The folder the build writes the modules to, beside the program.
const std::filesystem::path kModules = QUENBO_MODULE_FOLDER;

int count(const std::vector<std::string>& lines, const std::string& piece) {
  int n = 0;
  for (const std::string& line : lines)
    n += line.find(piece) != std::string::npos ? 1 : 0;
  return n;
}

// A voice note and a picture made with real tools, read through the modules
// the build made: the same services the program gets, loaded on first use.
TEST(ModuleLoaderTest, TheBuiltModulesTranscribeReadAndScale) {
  TempFolder folder;
  runTool("flite", {"-voice", "kal", "-t", "buy milk tomorrow", "-o", (folder / "note.wav")});
  runTool("convert",
          {"-size", "900x300", "xc:white", "-font",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "48", "-fill", "black",
           "-annotate", "+60+160", "Pick up the parcel", (folder / "parcel.png")});
  SteppingClock clock;

  const auto transcriber = moduleTranscriber(kModules, "en_US", 30, clock, {});
  EXPECT_EQ(transcriber->transcribe(folder / "note.wav"), "buy milk tomorrow");
  // The module's own failures keep their kind and phrase across the boundary.
  const auto missing =
      thrown<TranscriptionError>([&] { transcriber->transcribe(folder / "Audio Message.caf"); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind(), TranscriptionError::Kind::fileMissing);
  EXPECT_STREQ(missing->what(), "voice message file never arrived (Audio Message.caf)");

  const auto reader = moduleImageReader(kModules, 30, clock, {});
  EXPECT_EQ(reader->read(folder / "parcel.png").text, "Pick up the parcel");
  const auto absent = thrown<ImageReadError>([&] { reader->read(folder / "IMG_0009.heic"); });
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->kind(), ImageReadError::Kind::fileMissing);

  const auto scaler = moduleImageScaler(kModules);
  const auto jpeg = scaler->jpeg(folder / "parcel.png", 300);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_FALSE(scaler->jpeg(folder / "note.wav", 300));
}

// A module that is not there, is not a library, or is another module: every
// use fails the way the service fails, and the first one logs one line.
TEST(ModuleLoaderTest, AMissingOrBrokenModuleFailsEachUseAndLogsOnce) {
  TempFolder empty;
  TempFolder garbage;
  std::ofstream(garbage / "quenbo-speech.so") << "not a library";
  std::ofstream(garbage / "quenbo-vision.so") << std::string(4096, '\x7f');
  TempFolder swapped;
  std::filesystem::copy_file(kModules / "quenbo-vision.so", swapped / "quenbo-speech.so");
  std::filesystem::copy_file(kModules / "quenbo-speech.so", swapped / "quenbo-vision.so");

  TempFolder files;
  runTool("flite", {"-voice", "kal", "-t", "buy milk", "-o", (files / "note.wav")});
  runTool("convert", {"-size", "60x40", "xc:white", (files / "blank.png")});

  const struct {
    const char* name;
    std::filesystem::path folder;
    const char* why;  // in the logged line
  } cases[] = {
      {"no module", empty.path(), "cannot open shared object file"},
      {"not a library", garbage.path(), "quenbo-"},
      {"the other module", swapped.path(), "(a module of another build?)"},
  };
  for (const auto& c : cases) {
    ScopedLogCapture log;
    SteppingClock clock;
    const auto transcriber = moduleTranscriber(c.folder, "en_US", 30, clock, {});
    const auto reader = moduleImageReader(c.folder, 30, clock, {});
    const auto scaler = moduleImageScaler(c.folder);
    for (int use = 0; use < 2; ++use) {
      EXPECT_EQ(failureText([&] { transcriber->transcribe(files / "note.wav"); }),
                kSpeechUnavailable)
          << c.name;
      EXPECT_EQ(failureText([&] { reader->read(files / "blank.png"); }), kVisionUnavailable)
          << c.name;
      EXPECT_FALSE(scaler->jpeg(files / "blank.png", 100)) << c.name;
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(count(lines, "load speech module failed: "), 1) << c.name;
    // One line from the reader, one from the scaler: each is its own service.
    EXPECT_EQ(count(lines, "load vision module failed: "), 2) << c.name;
    EXPECT_EQ(count(lines, c.why), 3) << c.name << "\n" << ::testing::PrintToString(lines);
  }
}

TEST(ModuleLoaderTest, ModulesAreLookedForInTheConfiguredFolderElseFromTheProgramsFolder) {
  const char* before = std::getenv("QUENBO_MODULE_DIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("QUENBO_MODULE_DIR", "/opt/quenbo/modules", 1);
  EXPECT_EQ(moduleFolder(), "/opt/quenbo/modules");
  // This test program lies in a folder of its own, without modules: it looks
  // where an installed program would.
  const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
  for (const bool empty : {true, false}) {
    if (empty)
      ::setenv("QUENBO_MODULE_DIR", "", 1);
    else
      ::unsetenv("QUENBO_MODULE_DIR");
    EXPECT_EQ(moduleFolder(), (self / kInstalledModulesFromPrograms).lexically_normal());
  }
  if (before != nullptr)
    ::setenv("QUENBO_MODULE_DIR", saved.c_str(), 1);
}

TEST(ModuleLoaderTest, AProgramFolderWithAModuleIsTheModulesFolderElseTheInstalledLayoutIs) {
  TempFolder root;
  const auto bin = root / "usr" / "bin";
  const auto installed = (bin / kInstalledModulesFromPrograms).lexically_normal();
  // The installed layout: programs in <prefix>/bin, modules in <libdir>/quenbo.
  EXPECT_EQ(installed.filename(), "quenbo");
  EXPECT_TRUE(installed.string().starts_with((root / "usr").string() + "/")) << installed;
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;
    std::filesystem::path expected;
  };
  const std::vector<Case> cases = {
      {"no modules anywhere: the installed folder, named in the failure", {}, installed},
      {"the speech module beside the program", {bin / "quenbo-speech.so"}, bin},
      {"the vision module beside the program", {bin / "quenbo-vision.so"}, bin},
      {"installed modules only", {installed / "quenbo-speech.so", installed / "quenbo-vision.so"},
       installed},
      {"both: the program's own folder wins (a build tree)",
       {bin / "quenbo-speech.so", installed / "quenbo-speech.so"}, bin},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root / "usr");
    std::filesystem::create_directories(bin);
    for (const auto& file : c.files) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "module";
    }
    EXPECT_EQ(moduleFolderBeside(bin), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace pavisk
