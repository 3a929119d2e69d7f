#include "support/test_homes.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pavisk::testing {

namespace {

// Each variable with the folder it names inside a home.
struct Variable {
  const char* name;
  const char* folder;
};
constexpr Variable kVariables[] = {{"QUENBO_HOME", ""},
                                   {"XDG_DATA_HOME", "data"},
                                   {"XDG_CONFIG_HOME", "config"},
                                   {"PAVISK_TEST_HOME", ""}};

// In the system's temporary folder; for a test program that a test started
// (and may kill), inside that test's home, which goes when the test ends.
std::filesystem::path makeRunFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::error_code error;
  if (const char* parent = std::getenv("PAVISK_TEST_HOME");
      parent != nullptr && std::filesystem::is_directory(parent, error))
    base = parent;
  std::string pattern = (base / "pavisk-homes-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "make the tests' home folder");
  return pattern;
}

}  // namespace

void TestHomes::pointAt(const std::filesystem::path& folder) {
  // Values are only ever replaced while tests run: the C library keeps every
  // value it was given, so a thread still reading an old one reads it whole.
  for (const Variable& variable : kVariables) {
    const std::filesystem::path path = *variable.folder ? folder / variable.folder : folder;
    std::filesystem::create_directories(path);
    ::setenv(variable.name, path.c_str(), 1);
  }
}

void TestHomes::OnTestProgramStart(const ::testing::UnitTest&) {
  for (const Variable& variable : kVariables) {
    const char* value = std::getenv(variable.name);
    saved_[variable.name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  run_ = makeRunFolder();
  pointAt(run_ / "program");
}

void TestHomes::OnTestStart(const ::testing::TestInfo&) {
  test_ = run_ / std::to_string(++tests_);
  pointAt(*test_);
}

void TestHomes::OnTestEnd(const ::testing::TestInfo&) {
  pointAt(run_ / "program");
  if (test_) {
    std::error_code ignored;
    std::filesystem::remove_all(*test_, ignored);
    test_.reset();
  }
}

void TestHomes::OnTestProgramEnd(const ::testing::UnitTest&) {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(run_, ignored);
}

}  // namespace pavisk::testing
