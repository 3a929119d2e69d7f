#pragma once

// Where the program finds the files it ships beside itself.

#include <filesystem>
#include <optional>

namespace pavisk {

// The dashboard's web folder for a program at `program`: "web" beside it
// (the build tree), else "../share/quenbo/web" from its folder (an
// installation), each only when it holds index.html; else `fallback` (the
// source tree's folder, for development), unchecked: without an index.html
// the server answers with its placeholder page. Without a program path, the
// fallback.
std::filesystem::path webRoot(const std::optional<std::filesystem::path>& program,
                              const std::filesystem::path& fallback);

// The same for the running program, with the source tree's web folder as
// the fallback.
std::filesystem::path webRoot();

}  // namespace pavisk
