#pragma once

// The keys of the pictures calendar items were read from ("source_images"),
// for many items in one read. An item matches the key of the picture of the
// message it was made from, or of the message whose list it is a later line
// of ("<key>/<n>"); the earliest recorded picture wins when several match.
// AppStore::sourceImageKey(itemID) answers by the same rule.

#include <map>
#include <string>
#include <vector>

#include "core/store/database.hpp"

namespace pavisk {

// Item identifier to key, items without a picture left out. One read
// transaction on `database` (the app database's connection).
std::map<std::string, std::string> sourceImageKeys(Database& database,
                                                   const std::vector<std::string>& itemIDs);

}  // namespace pavisk
