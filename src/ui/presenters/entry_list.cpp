/*
 * Builds what one tab lists from the rows and completed items the caller passes in. The today tab
 * returns at once with empty lists; other tabs go through the filter, and the body then follows
 * from what is left. Both vectors arrive by value, so entries are moved into the view.
 */
#include "ui/presenters/entry_list.hpp"

#include "support/text.hpp"
#include "support/text_filter.hpp"
#include "ui/presenters/entry_tabs.hpp"

namespace pavisk::ui {

EntryListView entryList(EntryTab tab, std::string_view query, std::vector<Entry> rows,
                        std::vector<PavItem> completed) {
  EntryListView view;
  if (tab == EntryTab::today) {
    view.body = EntryListView::Body::overview;
    return view;
  }
  if (TextFilter::words(query).empty()) {
    // No filter: every row, without making each one's search text.
    view.rows = std::move(rows);
    view.done = std::move(completed);
  } else {
    for (Entry& entry : rows) {
      if (TextFilter::matches(query, searchText(entry)))
        view.rows.push_back(std::move(entry));
    }
    for (PavItem& item : completed) {
      // The temporary Entry holds a copy, so the item is still whole when a match moves it.
      if (TextFilter::matches(query, searchText(Entry{item})))
        view.done.push_back(std::move(item));
    }
  }
  if (!view.rows.empty()) {
    view.body = EntryListView::Body::rows;
  } else if (!view.done.empty()) {
    view.body = EntryListView::Body::allDone;
  } else {
    // Both lists are empty here. A query of blanks trims to nothing and gives the empty state.
    const std::string trimmed = text::trimSpacesAndTabs(query);
    if (trimmed.empty()) {
      view.body = EntryListView::Body::emptyState;
    } else {
      view.body = EntryListView::Body::noMatches;
      view.noMatchesText = "No matches for \u201c" + trimmed + "\u201d";
    }
  }
  return view;
}

bool showsBackToToday(EntryTab tab, bool hasAnyEntries) {
  return tab != EntryTab::today && hasAnyEntries;
}

}  // namespace pavisk::ui
