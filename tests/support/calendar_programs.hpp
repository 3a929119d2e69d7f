#pragma once

// The Linux programs that share the calendar folder with the store: the todo
// manager (todoman, "todo") and the calendar (khal). Each runs under a home
// folder of its own, with a configuration written here, New York time and a
// plain C locale, so that what they print depends only on the folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"

namespace pavisk::testing {

class CalendarPrograms {
 public:
  // The first of the names found as an executable on PATH.
  static std::optional<std::string> find(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (const char* name : names) {
      std::size_t start = 0;
      while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
          return candidate.string();
        if (end == std::string::npos)
          break;
        start = end + 1;
      }
    }
    return std::nullopt;
  }

  static std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // `home` is the programs' private home folder.
  explicit CalendarPrograms(std::filesystem::path home)
      : home_(std::move(home)),
        todo_(find({"todo", "todoman"}).value_or("")),
        khal_(find({"khal"}).value_or("")) {}

  // Empty when both are installed, else what is missing.
  std::string missing() const {
    std::string out;
    if (todo_.empty())
      out += "the todoman program (todo) is not installed. ";
    if (khal_.empty())
      out += "the khal program is not installed.";
    return out;
  }

  const std::string& todo() const { return todo_; }
  const std::string& khal() const { return khal_; }

  // The todo manager reads the lists at `path` (a glob may name several);
  // new todos go to `defaultList` (none when empty).
  void configureTodos(const std::string& path, const std::string& defaultList) {
    const std::filesystem::path config = home_ / "config" / "todoman";
    std::filesystem::create_directories(config);
    writeText(config / "config.py",
              "path = \"" + path + "\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n" +
                  (defaultList.empty() ? "" : "default_list = \"" + defaultList + "\"\n"));
  }

  // The calendar reads one event calendar, named "home".
  void configureCalendar(const std::filesystem::path& calendar) {
    configureCalendars({{"home", calendar}});
  }
  // The calendar reads the event calendars named, each in its folder; new
  // events go to `defaultCalendar` (none when empty); those of `readOnly`
  // are marked read-only ("readonly = True").
  void configureCalendars(
      const std::vector<std::pair<std::string, std::filesystem::path>>& calendars,
      const std::string& defaultCalendar = "", const std::vector<std::string>& readOnly = {}) {
    const std::filesystem::path config = home_ / "config" / "khal";
    std::filesystem::create_directories(config);
    std::string text = "[calendars]\n";
    for (const auto& [name, folder] : calendars) {
      text += "[[" + name + "]]\npath = " + folder.string() + "\ntype = calendar\n";
      if (std::find(readOnly.begin(), readOnly.end(), name) != readOnly.end())
        text += "readonly = True\n";
    }
    text +=
        "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
        "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
        "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = America/New_York\n"
        "default_timezone = America/New_York\n";
    if (!defaultCalendar.empty())
      text += "[default]\ndefault_calendar = " + defaultCalendar + "\n";
    writeText(config / "config", text);
  }
  // Where the programs' configurations are, as XDG_CONFIG_HOME names it.
  std::filesystem::path configFolder() const { return home_ / "config"; }

  // Runs a program with its own configuration and an explicit zone, on the
  // clock the test runs on; returns its output and expects success.
  std::string run(const std::string& program, const std::vector<std::string>& args) const {
    const std::string h = home_.string();
    // A clock moved for the test (faketime, as scripts/test-at-hours moves
    // it) is moved for the program too, or it would read another day.
    std::string clock;
    for (const char* name : {"LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC"}) {
      if (const char* value = std::getenv(name))
        clock += std::string(name) + "=" + shellQuoted(value) + " ";
    }
    std::string command =
        "env -i " + clock + "PATH=/usr/local/bin:/usr/bin:/bin HOME=" + shellQuoted(h) +
        " XDG_CONFIG_HOME=" + shellQuoted(h + "/config") +
        " XDG_DATA_HOME=" + shellQuoted(h + "/data") +
        " XDG_CACHE_HOME=" + shellQuoted(h + "/cache") +
        " TZ=America/New_York LANG=C.UTF-8 LC_ALL=C.UTF-8 " + shellQuoted(program);
    for (const std::string& a : args)
      command += " " + shellQuoted(a);
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr)
      return "";
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
      out.append(buf, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << out;
    return out;
  }

  // Every todo of the configured lists, open and done, as the todo manager's
  // JSON.
  nlohmann::json todos() const {
    const std::string out = run(todo_, {"--porcelain", "list", "--status", "ANY"});
    nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    EXPECT_TRUE(j.is_array()) << out;
    return j;
  }

  // The todo whose summary is `summary`; null when there is none.
  static const nlohmann::json* bySummary(const nlohmann::json& list, const std::string& summary) {
    for (const nlohmann::json& t : list) {
      if (t.value("summary", "") == summary)
        return &t;
    }
    return nullptr;
  }

  // The calendar's events between two days ("2025-06-01"), one line each:
  // start, end and title.
  std::string events(const std::string& from, const std::string& to) const {
    return run(khal_, {"list", "--format", "{start} {end} {title}", from, to});
  }
  // The same as "calendar|title" lines.
  std::string eventsByCalendar(const std::string& from, const std::string& to) const {
    return run(khal_, {"list", "--format", "{calendar}|{title}", from, to});
  }

 private:
  std::filesystem::path home_;
  std::string todo_;
  std::string khal_;
};

}  // namespace pavisk::testing
