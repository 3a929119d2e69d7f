#pragma once

// What the calendar and todo programs that share the folder say about where
// new items go and what may be written: khal's default_calendar ([default]
// in its config file) and the calendars it marks read-only ("readonly =
// True" in a calendar's section), and todoman's default_list (config.py).
// Both files are the user's and are read as they are, never written; one
// that cannot be read or understood is ignored, with one log line for each
// new problem (its reason holds no user data: a line number, the system's
// words). A file is read again when it changed.
//
// khal names a calendar by its section in [calendars] (whose path is the
// collection's folder) or, for a calendar it found through a "discover"
// path, by the collection's displayname or folder name; todoman names a list
// by its displayname or folder name, in any letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {

// The default a program's configuration names: a folder when it gives one,
// else a name to find among the collections' titles and folder names.
struct ClientDefault {
  std::optional<std::filesystem::path> folder;
  std::string name;
  bool operator==(const ClientDefault&) const = default;
};

// A calendar folder a configuration names: a collection's folder, or (for
// khal's calendars of type discover) the pattern its collections' folders
// match, as the shell's wildcards match paths.
struct ClientFolder {
  std::filesystem::path path;
  bool pattern = false;
  bool operator==(const ClientFolder&) const = default;
  // Whether the collection folder `folder` is this one, or matches it.
  bool names(const std::filesystem::path& folder) const;
};

// What a program's configuration says of the collections.
struct ClientSettings {
  // The default for new items (events for khal, todos for todoman).
  std::optional<ClientDefault> defaultCollection;
  // The calendars it marks read-only (khal only).
  std::vector<ClientFolder> readOnly;
  bool operator==(const ClientSettings&) const = default;
};

// Reads khal's configuration text: the default calendar, when it names one,
// and the calendars marked read-only. Absent with `problem` set when the
// text cannot be understood.
std::optional<ClientSettings> khalSettings(const std::string& text, std::string& problem);
// The default calendar of khalSettings alone.
std::optional<ClientDefault> khalDefaultCalendar(const std::string& text, std::string& problem);
// Reads todoman's config.py: the default list, when it names one. Absent
// with `problem` set when its default_list cannot be understood.
std::optional<ClientDefault> todomanDefaultList(const std::string& text, std::string& problem);

// A path as the programs expand it: "~" and $NAME or ${NAME}.
std::filesystem::path expandedConfigPath(const std::string& text);

// One program's configuration file, read again when it changes.
class ClientConfigFile {
 public:
  enum class Program { khal, todoman };
  // No path: nothing is read.
  ClientConfigFile(Program program, std::filesystem::path path);

  // What the file says now; nothing without a file that can be read and
  // understood.
  const ClientSettings& current();

 private:
  Program program_;
  std::filesystem::path path_;
  std::optional<FileState> readAt_;
  bool read_ = false;
  ClientSettings value_;
  std::string problem_;  // the last one logged
};

}  // namespace pavisk::calendar_detail
