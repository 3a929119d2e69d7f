#pragma once

// What the entry list of one tab shows for a filter text: the rows that
// match, the completed items that match, and which of "All done", the
// no-matches line or the tab's empty state takes the place of the rows.

#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"

namespace pavisk::ui {

struct EntryListView {
  enum class Body {
    overview,   // the today tab: its overview, unfiltered here
    rows,       // the matching rows
    allDone,    // no matching rows, but matching completed items below
    noMatches,  // a filter text that nothing matches
    emptyState  // nothing to list and no filter text
  };
  Body body = Body::rows;
  std::vector<Entry> rows;
  std::vector<PavItem> done;  // shown in the completed section when not empty
  std::string noMatchesText;  // "No matches for “…”" when body is noMatches
};

// `rows` and `completed` are the tab's rows and completed items in display order.
EntryListView entryList(EntryTab tab, std::string_view query, std::vector<Entry> rows,
                        std::vector<PavItem> completed);

// "Back to Today" shows under every tab but today while anything is saved.
bool showsBackToToday(EntryTab tab, bool hasAnyEntries);

}  // namespace pavisk::ui
