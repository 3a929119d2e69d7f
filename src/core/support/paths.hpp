#pragma once

#include <filesystem>

namespace pavisk::paths {

// The program's data folder: $QUENBO_HOME when set, else
// $XDG_DATA_HOME/Pavisk, else ~/.local/share/Pavisk. Not created here.
std::filesystem::path dataDirectory();
// "pavisk.sqlite" in the data folder.
std::filesystem::path appDatabase();
// The calendar store's root: "calendars" in the data folder.
std::filesystem::path calendarRoot();

}  // namespace pavisk::paths
