#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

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

// Puts `replacement` where `place` is, in one step, so that a running
// program never finds the place empty in between (and makes it anew there);
// what stood there is left at `replacement`'s name.
inline void swapInPlace(const std::filesystem::path& place,
                        const std::filesystem::path& replacement) {
  if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) != 0)
    throw std::filesystem::filesystem_error("cannot swap", replacement, place,
                                            std::error_code(errno, std::generic_category()));
}

}  // namespace pavisk::testing
