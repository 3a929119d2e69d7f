#pragma once

// What a change made of an entry, as a short text kept beside its undo row
// (AppStore's undo_changes), for telling later whether the entry is still as
// that change left it.
//
// A fingerprint covers what the user's messages write in an entry and
// nothing else:
// - an item: its title, its notes (detail and tag line), its link and
//   place, whether it is done and whether it repeats, and its date: a time
//   as the instant, a day (a due day, the days of an all-day event) as the
//   calendar date it names. A day is written in the calendar files as a
//   date and read as midnight of the zone of the moment, so the instant
//   would change with the computer's zone; the date does not. Never its
//   priority, its alarms (a snooze of an alarm moves them), its list or
//   kind, or the store's own stamps;
// - a link: its address, its tags and its title, where the change left the
//   link without tags or without a title the page's title and the tags its
//   summary suggests, which the program fills in later, take any value;
// - a note: its text and title (its summary is the program's).
//
// Its text is "2:" followed by hashes, one per part, ":" between them; "-"
// stands for a part the change left empty that may be filled in later. An
// earlier release kept the hash of the whole entry as it was read then
// (16 hex digits, priority and instants included), which
// earlierFingerprintHolds still reads.

#include <string>
#include <string_view>

#include "core/store/bookmark.hpp"
#include "core/store/inbox_note.hpp"
#include "model/pav_item.hpp"
#include "support/calendar.hpp"

namespace pavisk {

// Days are the calendar dates they name in `calendar`, the zone the item
// store read them in.
std::string entryFingerprint(const PavItem& item, const Calendar& calendar);
std::string entryFingerprint(const Bookmark& link);
std::string entryFingerprint(const InboxNote& note);

// Whether an entry whose fingerprint is `now` is as a change left it
// (`left`): every part equal, where a part left empty takes any value.
bool fingerprintHolds(std::string_view left, std::string_view now);

// Whether `left` is an earlier release's fingerprint (the whole entry).
bool isEarlierFingerprint(std::string_view left);

// Whether the entry is as an earlier release's fingerprint `left` says, but
// for what never counts as a change of it: the item's priority and the zone
// its days were read in (any zone), a link's title fetched since.
bool earlierFingerprintHolds(std::string_view left, const PavItem& item, const Calendar& calendar);
bool earlierFingerprintHolds(std::string_view left, const Bookmark& link);
bool earlierFingerprintHolds(std::string_view left, const InboxNote& note);

}  // namespace pavisk
