#pragma once

// The numbered lists of the chat (day, week, overdue, todo, task and tag
// lists, saved links, search results): a header, an empty line, then one
// numbered line per entry, and the list-context rows that let a later
// command name an entry by its number. Also the order in which items are
// listed everywhere.
//
// Pure: the caller reads each item's index tags and writes the rows to the
// channel's list context.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/pav_item.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/list_entry.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

// One row of a numbered list: an item or a bookmark (exactly one of them).
// The item is shared, never changed: an entry may point into a list the
// item store handed out, which it then keeps alive.
struct EngineEntry {
  std::shared_ptr<const PavItem> item;
  std::optional<Bookmark> bookmark;
  bool showDay = false;  // the item's day label goes into its line; no effect on bookmarks

  static EngineEntry ofItem(PavItem item, bool showDay = false) {
    return {std::make_shared<const PavItem>(std::move(item)), std::nullopt, showDay};
  }
  static EngineEntry ofItem(std::shared_ptr<const PavItem> item, bool showDay = false) {
    return {std::move(item), std::nullopt, showDay};
  }
  static EngineEntry ofBookmark(Bookmark bookmark) {
    return {nullptr, std::move(bookmark), false};
  }

  // Entries are equal when they hold equal items (wherever they are kept).
  bool operator==(const EngineEntry& other) const {
    const bool sameItem =
        item == other.item || (item && other.item && *item == *other.item);
    return sameItem && bookmark == other.bookmark && showDay == other.showDay;
  }
};

class NumberedList {
 public:
  NumberedList() = delete;

  // What a line reads besides the entry: the current time, the user's
  // calendar (day labels, clock times, overdue and day counts) and the list
  // names that lines leave unnamed ("Reminders", "Todos" by default).
  struct Context {
    Date now;
    Calendar calendar;
    std::set<std::string> quietListNames;
  };

  // An item's tags in the item index; a failed read gives none.
  using IndexTags = std::function<std::vector<std::string>(const std::string& itemID)>;

  struct Built {
    std::string text;             // the reply text
    std::vector<ListEntry> rows;  // the list context, numbers from 1
    bool operator==(const Built&) const = default;
  };

  // The header, an empty line, then the entries' lines numbered from 1; and
  // the list-context row of each entry under the same number.
  static Built build(std::string_view header, const std::vector<EngineEntry>& entries,
                     const Context& context, const IndexTags& indexTags);

  // One entry's text: one line, or two when it has details. `indexTags` are
  // the item's tags in the item index (unused for a bookmark).
  static std::string line(std::int64_t n, const EngineEntry& entry,
                          const std::vector<std::string>& indexTags, const Context& context);

  // The list-context row of an entry: its number, reference text, kind word
  // and the item's last-modified time (none for a bookmark).
  static ListEntry contextRow(std::int64_t n, const EngineEntry& entry);

  // List order: dated items (start of an event, due date of the rest) by
  // date before undated ones, undated ones by title in code-point order of
  // their canonical (NFC) form. A date that is not a finite number counts as
  // no date.
  static bool byWhen(const PavItem& a, const PavItem& b);
  // Stable sort by byWhen: equal keys keep their order.
  static void sortByWhen(std::vector<PavItem>& items);
  // The same order over items held elsewhere, by pointer (none null).
  static void sortByWhen(std::vector<const PavItem*>& items);
};

}  // namespace pavisk
