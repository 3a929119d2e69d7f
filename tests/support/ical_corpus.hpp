#pragma once

// The corpus of real-world calendar files that other projects collected for
// their own tests (exports of common servers and clients, vendor zone ids,
// odd rules, broken files). It is read where it lies at run time and never
// copied into the project; tests are skipped without it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pavisk::testing {

// QUENBO_ICAL_SAMPLES names the archive; by default it is looked for in a
// "shared/ical-samples" folder beside the project or beside a folder above it
// (a worktree lies deeper than the main checkout), found from the test
// program's own path (the build folder is in the project) and from the
// working folder.
inline std::filesystem::path icalCorpusArchive() {
  if (const char* named = std::getenv("QUENBO_ICAL_SAMPLES")) {
    return named;
  }
  const std::filesystem::path inShared =
      std::filesystem::path("shared") / "ical-samples" / "samples.tar.gz";
  std::error_code ignored;
  for (std::filesystem::path start : {std::filesystem::read_symlink("/proc/self/exe", ignored),
                                      std::filesystem::current_path(ignored)}) {
    for (std::filesystem::path dir = start; !dir.empty(); dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / inShared, ignored)) {
        return dir / inShared;
      }
      if (dir == dir.parent_path()) {
        break;
      }
    }
  }
  return inShared;
}

// Unpacks the whole archive (no `members`) or the named members
// ("rie/one_day_event.ics") into `folder`; false when tar fails (one of them
// is not in the archive).
inline bool unpackIcalCorpus(const std::filesystem::path& archive,
                             const std::filesystem::path& folder,
                             const std::vector<std::string>& members = {}) {
  std::string command = "tar -xzf '" + archive.string() + "' -C '" + folder.string() + "'";
  for (const std::string& m : members) {
    command += " './" + m + "'";
  }
  command += " 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace pavisk::testing
