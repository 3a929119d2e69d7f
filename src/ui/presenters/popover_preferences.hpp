#pragma once

// The popover's stored choices: the selected tab ("popoverTab", a tab's raw
// value, today by default) and whether completed items show ("showCompleted",
// one choice for every tab, shown by default). A value that cannot be read is
// taken as its default and marked unread, so nothing is written back for it
// until the user changes it.

#include <functional>
#include <optional>
#include <string>

#include "ui/presenters/entry_tabs.hpp"

namespace pavisk::ui {

inline constexpr const char* kPopoverTabKey = "popoverTab";
inline constexpr const char* kShowCompletedKey = "showCompleted";

struct PopoverPreferences {
  EntryTab tab = EntryTab::today;
  bool tabRead = false;
  bool showCompleted = true;
  bool showCompletedRead = false;
  bool operator==(const PopoverPreferences&) const = default;
};

// `read` gives a key's stored text (none when nothing is stored) and throws
// when the store cannot be read.
using PreferenceReader = std::function<std::optional<std::string>(const std::string& key)>;
PopoverPreferences readPopoverPreferences(const PreferenceReader& read);

// The stored text of the completed section's choice: "true" or "false".
std::string storedShowCompleted(bool shown);

}  // namespace pavisk::ui
