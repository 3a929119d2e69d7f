#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pavisk::testing {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An iCalendar file's text around `body` (components), as another program
// writes it.
inline std::string calendarWith(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// Writes a file the way other calendar programs do: whole, by renaming a
// hidden temporary file into place, so a folder watcher never sees (and
// logs) a half-written version.
inline void writeText(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + ".partial");
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
  }
  std::filesystem::rename(temp, path);
}

}  // namespace pavisk::testing
