#pragma once

// The data folder holds the user's messages, calendars, notes and the
// dashboard's key: it is theirs alone. Whatever the program makes is made
// readable by its owner only (folders 0700, files 0600), and a folder that
// an earlier release left open to other users is closed at start.

#include <cstddef>
#include <filesystem>

namespace pavisk {

// Makes every file and folder the process creates from now on private to
// its owner (the process's file mode creation mask becomes 077); programs it
// starts inherit that.
void keepNewFilesPrivate();

// Takes the group's and others' permissions off `folder` and everything
// under it. Symbolic links are neither changed nor followed, so a tree that
// lies elsewhere is left as it is. Returns how many files and folders were
// changed; what cannot be changed is passed over.
std::size_t makeFolderPrivate(const std::filesystem::path& folder);

}  // namespace pavisk
