/*
 * Reads the tab and the completed-items choice separately through the caller's reader, so a failed
 * read of one leaves the other intact.
 */
#include "ui/presenters/popover_preferences.hpp"

#include <exception>

namespace pavisk::ui {

namespace {

// The stored text; none after a failed read, with `read` left false.
std::optional<std::string> attempt(const PreferenceReader& reader, const std::string& key,
                                   bool& read) {
  try {
    auto text = reader(key);
    read = true;
    return text;
  } catch (const std::exception&) {
    read = false;
    return std::nullopt;
  }
}

}  // namespace

PopoverPreferences readPopoverPreferences(const PreferenceReader& read) {
  PopoverPreferences preferences;
  // A read that finds nothing stored still sets tabRead, while the tab keeps its default.
  if (auto text = attempt(read, kPopoverTabKey, preferences.tabRead))
    preferences.tab = storedTab(*text);
  // Anything but the exact text "false", even an empty one, means shown.
  if (auto text = attempt(read, kShowCompletedKey, preferences.showCompletedRead))
    preferences.showCompleted = *text != "false";
  return preferences;
}

std::string storedShowCompleted(bool shown) {
  return shown ? "true" : "false";
}

}  // namespace pavisk::ui
