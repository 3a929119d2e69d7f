#pragma once

#include <filesystem>
#include <string_view>

namespace pavisk::calendar_detail {

// Writes `data` to `path` so that no reader ever sees a partial file: a
// temporary file in the same folder (a dot-name that is not an item) is
// written and fsynced, renamed into place, and the folder is fsynced. Throws
// std::system_error on failure; the temporary file is removed then.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);
// Removes one file and fsyncs its folder. Throws std::system_error.
void removeFileDurably(const std::filesystem::path& path);
// A fresh random text of `hexDigits` hexadecimal digits.
std::string randomHex(size_t hexDigits);

}  // namespace pavisk::calendar_detail
