/*
 * Looks for the dashboard's folder on disk at each call and takes the first candidate with an
 * index.html, so a build's own folder wins over an installed one.
 */
#include "app/resources.hpp"

#include <system_error>

#include "platform/messages/child_process.hpp"

namespace pavisk {

std::filesystem::path webRoot(const std::optional<std::filesystem::path>& program,
                              const std::filesystem::path& fallback) {
  if (program) {
    const std::filesystem::path folder = program->parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "web", folder / ".." / "share" / "quenbo" / "web"}) {
      // The error code keeps the check from throwing: a candidate that cannot be examined is
      // passed over.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate / "index.html", error))
        return candidate.lexically_normal();
    }
  }
  return fallback;
}

std::filesystem::path webRoot() {
  return webRoot(currentExecutable(), QUENBO_SOURCE_WEB_DIR);
}

}  // namespace pavisk
