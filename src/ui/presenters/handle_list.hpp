#pragma once

// The iMessage handles the program listens to, as the settings edit them:
// adding typed handles and removing one. Plain rules, no Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk::ui {

// An e-mail address rather than a phone number.
bool isAppleID(std::string_view handle);
// Whether two handles name the same person's chat: e-mail addresses compare
// without regard to letter case, phone numbers as written.
bool sameHandle(std::string_view a, std::string_view b);

// The handle text to save after adding `draft` (split at commas, each piece
// trimmed of spaces and tabs) to `current`: pieces already present or
// repeated within the entry are kept once. Absent when the draft holds no
// handle, so nothing is saved.
std::optional<std::string> addingHandles(const std::vector<std::string>& current,
                                         std::string_view draft);
// The handle text to save after removing every entry equal to `handle`.
std::string removingHandle(const std::vector<std::string>& current, std::string_view handle);

}  // namespace pavisk::ui
