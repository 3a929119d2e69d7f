#pragma once

// The popover's vocabulary around its tabs and rows: the stored form of a tab,
// what each tab's chip shows, each tab's empty-state texts and examples, and
// the identity and search text of one row. Plain rules, no Qt.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"
#include "ui/presenters/kind_style.hpp"

namespace pavisk::ui {

inline constexpr std::array<EntryTab, 7> kAllEntryTabs = {
    EntryTab::today, EntryTab::events, EntryTab::reminders, EntryTab::todos,
    EntryTab::tasks, EntryTab::links,  EntryTab::notes};

// "today", "events", ...: what the popover stores as its selected tab.
std::string_view rawValue(EntryTab tab);
// The tab whose raw value equals the text exactly (case-sensitive); absent otherwise.
std::optional<EntryTab> entryTabFromRawValue(std::string_view raw);
// A stored selection read back: an unknown text falls back to today.
EntryTab storedTab(std::string_view raw);
// The tab at a position of the chip row (0 = today); absent past the last one.
std::optional<EntryTab> tabAt(int index);

// What a tab's chip shows.
std::string_view tabTitle(EntryTab tab);  // "Today", "Calendar", ...
std::string_view tabSymbol(
    EntryTab tab);  // the icon name of the tab's kind, "sun.max.fill" for today
// The chip's colour; today takes the accent colour.
Tint tabTint(EntryTab tab);

// One chip as the row draws it.
struct ChipFace {
  bool showsTitle = false;   // the selected chip shows its title
  std::optional<int> count;  // shown on unselected chips with something open
  double opacity = 1.0;      // faded when nothing is open
  std::string accessibilityLabel;
  bool operator==(const ChipFace&) const = default;
};
ChipFace chipFace(EntryTab tab, bool selected, int count);

// The open rows of each tab but today: rows of items already ticked off do
// not count, link and note rows always do.
std::map<EntryTab, int> tabCounts(const std::function<std::vector<Entry>(EntryTab)>& entries);

// The identity of a row in its list. Items carry their start, so two
// occurrences of one repeating event stay apart.
std::string rowId(const Entry& entry);
// The text the filter searches.
std::string searchText(const Entry& entry);

// The picture each tab's empty state shows.
enum class StickerArt { mascot, apps, bell, bookmark, calendar, checklist, clipboard, note };
std::string_view rawValue(StickerArt art);
StickerArt emptySticker(EntryTab tab);

struct Example {
  std::string text;
  ItemKind kind;
  bool operator==(const Example&) const = default;
};
struct EmptyContent {
  std::string headline;
  std::string detail;
  std::vector<Example> examples;
};
const EmptyContent& emptyContent(EntryTab tab);

}  // namespace pavisk::ui
