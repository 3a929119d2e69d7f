#pragma once

// The records of the child probe (tests/programs/child_probe.cpp, the
// program CHILD_PROBE_PROGRAM names): how a program was started, its
// blocked and ignored signals and its open descriptors.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/files.hpp"

namespace pavisk::testing {

// No signal at all, as /proc/PID/status writes the sets.
inline constexpr std::string_view kNoSignals = "0000000000000000";

struct ChildRecord {
  std::string role;
  long pid = 0;
  std::string blocked;  // SigBlk
  std::string ignored;  // SigIgn
  std::vector<int> fds;
  std::map<int, std::string> targets;  // what each descriptor is: "/dev/null", "pipe:[7]"
  std::string line;  // the whole record, for a failure's message
};

// One record line; none when it is not one.
inline std::optional<ChildRecord> parseChildRecord(const std::string& line) {
  ChildRecord record;
  record.line = line;
  std::istringstream words(line);
  bool sawFds = false;
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string name = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (name == "role") {
      record.role = value;
    } else if (name == "pid") {
      record.pid = std::atol(value.c_str());
    } else if (name == "blocked") {
      record.blocked = value;
    } else if (name == "ignored") {
      record.ignored = value;
    } else if (name == "fds") {
      sawFds = true;
      std::istringstream numbers(value);
      for (std::string number; std::getline(numbers, number, ',');)
        record.fds.push_back(std::atoi(number.c_str()));
    } else if (name == "targets") {
      std::istringstream targets(value);
      for (std::string target; std::getline(targets, target, ',');) {
        const std::size_t colon = target.find(':');
        if (colon != std::string::npos)
          record.targets[std::atoi(target.substr(0, colon).c_str())] = target.substr(colon + 1);
      }
    }
  }
  if (record.role.empty() || record.pid <= 0 || !sawFds)
    return std::nullopt;
  return record;
}

// Every whole record in `folder`, by file name.
inline std::vector<ChildRecord> childRecords(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().front() != '.')
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<ChildRecord> records;
  for (const auto& file : files) {
    std::string text = readText(file);
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    if (auto record = parseChildRecord(text))
      records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace pavisk::testing
