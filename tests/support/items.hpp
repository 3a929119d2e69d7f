#pragma once

#include <string>

#include "model/pav_item.hpp"

namespace pavisk::testing {

// An item with its identifier, kind, title and list name; nothing else.
inline PavItem listedItem(const std::string& id, ItemKind kind, const std::string& title,
                          const std::string& listName) {
  PavItem item;
  item.id = id;
  item.kind = kind;
  item.title = title;
  item.listName = listName;
  return item;
}

// The same as an item store hands it out: with the external identifier
// "ext-<id>".
inline PavItem storedItem(const std::string& id, ItemKind kind, const std::string& title,
                          const std::string& listName) {
  PavItem item = listedItem(id, kind, title, listName);
  item.externalID = "ext-" + id;
  return item;
}

}  // namespace pavisk::testing
