#pragma once

// The dashboard's two edit forms, the item form and the link form, with the
// tag rules they share. The dashboard server decodes request bodies into
// them; the engine's direct edits take them as input, rebase an item edit
// onto the item's present state and normalise the tags it stores.
//
// Plain values and pure functions; the checks throw ItemStoreError::unsupported
// carrying the sentence the user reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/pav_item.hpp"
#include "support/date.hpp"
#include "support/url.hpp"

namespace pavisk {

// The dashboard editor's item form.
struct APIItemWrite {
  std::string kind;  // a kind's raw word, as sent; not checked here
  std::string title;
  std::optional<std::string> detail;  // the free text of the notes, without tags
  std::vector<std::string> tags;      // as typed
  std::optional<Date> due;            // reminders, todos and tasks
  bool dueHasTime = false;
  std::optional<Date> start;  // events
  std::optional<Date> end;
  bool allDay = false;
  std::optional<std::string> location;
  bool highPriority = false;

  APIItemWrite() = default;
  // The form of a stored item: its kind word, title, detail (the notes
  // without tags), dates, location and whether its priority is high, with
  // `tags` as given (not normalised, no note tags added).
  APIItemWrite(const PavItem& item, std::vector<std::string> tags);

  // This edit, made on a form that showed `base`, laid over `current`, the
  // item's form now: every field group the edit left as it was in `base`
  // takes `current`'s values, so a change made elsewhere in the meantime
  // survives. The groups: title (compared trimmed); detail and location
  // (compared trimmed, absent as empty); tags (compared normalised by
  // dashboardTags); due with dueHasTime; start, end and allDay; highPriority.
  // The kind is always the edit's.
  APIItemWrite rebased(const APIItemWrite& base, const APIItemWrite& current) const;

  bool operator==(const APIItemWrite&) const = default;
};

// The dashboard's link form.
struct APIBookmarkWrite {
  std::string url;  // as typed
  std::string title;
  std::optional<std::string> summary;
  std::vector<std::string> tags;

  // How a text that is one link is read: its URL, absent when it is none.
  using LinkReading = std::optional<std::string> (*)(std::string_view);

  // The link the form names. Checks the tags first (validateDashboardTags),
  // then reads the trimmed url with `wholeLink` (the chat's reading, so that
  // a link with letters beyond ASCII is taken and encoded as the chat takes
  // it), else as written; it must parse as an http or https link (any case)
  // with a host and without user information; otherwise throws
  // ItemStoreError::unsupported("Enter a valid http or https link.").
  Url validURL(LinkReading wholeLink) const;

  bool operator==(const APIBookmarkWrite&) const = default;
};

// Tags as the dashboard stores them: each trimmed, one leading "#" removed,
// lower-cased; only those made of letters, numbers, "_" and "-" kept;
// duplicates removed (canonically equal texts are one tag); in ascending
// code-point order.
std::vector<std::string> dashboardTags(const std::vector<std::string>& tags);

// Refuses what the dashboard does not store, with ItemStoreError::unsupported:
// more than 30 entries, duplicates counted ("Use at most 30 tags."), then the
// first tag that is not, once trimmed and without one leading "#", made of
// letters, numbers, "_" and "-" only ("Tags can contain letters, numbers,
// hyphens and underscores."). An empty tag is refused too.
void validateDashboardTags(const std::vector<std::string>& tags);

}  // namespace pavisk
