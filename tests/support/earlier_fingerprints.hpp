#pragma once

// An entry's state as the release before this one wrote it beside a
// change's undo row (undo_changes): the hash of the whole entry as it was
// read then. For the tests of data folders that release left.

#include <cstdio>
#include <string>

#include "core/store/bookmark.hpp"
#include "model/pav_item.hpp"
#include "support/fnv1a.hpp"
#include "support/json.hpp"

namespace pavisk::testing {

inline std::string earlierReleaseState(const Json& seen) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(jsonText(seen))));
  return hex;
}

// An item: whole, but for the stamp of its last change.
inline std::string earlierReleaseState(PavItem item) {
  item.lastModified.reset();
  return earlierReleaseState(Json(item));
}

// A link: its address, title and tags.
inline std::string earlierReleaseState(const Bookmark& link) {
  Json seen = Json::object();
  seen["url"] = link.url.absoluteString();
  seen["title"] = link.title.value_or("");
  seen["tags"] = link.tags;
  return earlierReleaseState(seen);
}

}  // namespace pavisk::testing
