#pragma once

#include <filesystem>
#include <optional>

namespace pavisk::paths {

// The program's data folder: $QUENBO_HOME when set, else
// $XDG_DATA_HOME/Pavisk, else ~/.local/share/Pavisk. Not created here.
std::filesystem::path dataDirectory();
// "pavisk.sqlite" in the data folder.
std::filesystem::path appDatabase();
// The calendar tree the user named in $QUENBO_CALENDARS, made absolute;
// absent when the variable is not set.
std::optional<std::filesystem::path> namedCalendarRoot();
// The calendar store's root: the named tree, else "calendars" in the data
// folder.
std::filesystem::path calendarRoot();
// Where programs keep their configuration: $XDG_CONFIG_HOME (absolute),
// else ~/.config.
std::filesystem::path configDirectory();
// The Messages stand-in's folder "Messages" in the data folder, its database
// "Messages/chat.db" and its attachments folder "Messages/Attachments".
std::filesystem::path messagesDirectory();
std::filesystem::path messagesDatabase();
std::filesystem::path messagesAttachments();

// Whether this process may make, replace and remove files in `folder`: it is
// a folder that it may write and enter, and its mode grants someone the
// right to write it. The last is for a process that passes by permissions
// (root, as CI runs): a folder its owner made read-only (0555) is treated as
// the owner asked, not written into because root could.
bool canWriteFolder(const std::filesystem::path& folder);
// Whether it may list and enter `folder`, a folder.
bool canReadFolder(const std::filesystem::path& folder);

}  // namespace pavisk::paths
