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
// The Messages stand-in's folder "Messages" in the data folder, its database
// "Messages/chat.db" and its attachments folder "Messages/Attachments".
std::filesystem::path messagesDirectory();
std::filesystem::path messagesDatabase();
std::filesystem::path messagesAttachments();

}  // namespace pavisk::paths
