// The catalog of found entries: the record made from an item, a link or a
// note, its numbering within one answer, the day and line texts handed to the
// model, the text block with its size budget, and the date order the look-ups
// list items in.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/ask/found_words.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Turns stored items, bookmarks and notes into Found records, gives them numbers for one answer
// and writes numbered entries as text for the model. A look-up builds a record with a found
// overload, passes it to catalog for its 1-based place in askFound_, and hands the collected
// numbers to modelView. modelView asks modelLine for each entry's line and stops once the
// character budget is spent. The numbers are positions, so they hold only while askFound_ keeps
// its order. A FoundTagsScope has to exist before the found calls it is meant to speed up.
constexpr std::size_t kItemAboutLength = 160;
constexpr std::size_t kLinkSummaryLength = 200;
constexpr std::size_t kFoundNoteTitleLength = 50;
constexpr std::size_t kNotePreviewLength = 90;
constexpr std::size_t kNoteBodyLength = 400;
// Counted in characters with the header included. The closing "more not shown" line is added on
// top, so a cut text can run slightly past this.
constexpr std::size_t kModelViewBudget = 1700;
constexpr std::string_view kPartSeparator = " \u00B7 ";
constexpr std::string_view kTailSeparator = " \u2014 ";
constexpr std::string_view kEllipsis = "\u2026";

// The first `length` characters and "…" (`length` in all) when the text is
// longer than `length`; the text itself otherwise.
std::string cutWithEllipsis(const std::string& text, std::size_t length) {
  if (text::graphemeCount(text) <= length)
    return text;
  // The ellipsis takes one character of the limit, so length must be at least 1: the subtraction
  // is unsigned and would wrap at 0.
  return text::graphemePrefix(text, length - 1) + std::string(kEllipsis);
}

// Entries without a status, such as events, links and notes, get no prefix and show the bare day.
std::string_view whenPrefix(const std::optional<Found::Status>& status) {
  if (!status)
    return "";
  switch (*status) {
    case Found::Status::open:
      return "due ";
    case Found::Status::overdue:
      return "was due ";
    case Found::Status::done:
      return "done ";
  }
  return "";
}

Found::Kind foundKind(ItemKind kind) {
  switch (kind) {
    case ItemKind::event:
      return Found::Kind::event;
    case ItemKind::todo:
      return Found::Kind::todo;
    case ItemKind::task:
      return Found::Kind::task;
    default:
      return Found::Kind::reminder;
  }
}

// An absent day counts as the first instant of 1970 when entries are compared.
double daySeconds(const std::optional<Date>& day) {
  return day ? day->secondsSince1970() : 0.0;
}

// The pattern is compiled on the first call and reused by later ones.
const Regex& whitespaceRun() {
  static const Regex pattern(R"(\s+)");
  return pattern;
}

}  // namespace

// Builds the record of an item. Which date becomes its day depends on its state: the start for an
// event, the completion for a finished item, the due date otherwise.
Found EntryLookups::found(const PavItem& item, Date now) {
  Found f;
  f.ref = EngineRef::item(item.id);
  f.title = item.title;
  f.kind = foundKind(item.kind);
  if (!item.isEvent()) {
    // Completion is tested first, so an item finished after its due date reads as done and not as
    // overdue.
    if (item.completed)
      f.status = Found::Status::done;
    else if (item.isOverdue(now, calendar_))
      f.status = Found::Status::overdue;
    else
      f.status = Found::Status::open;
  }
  // An event without a start drops to the branches below and takes its day from the completion or
  // due date.
  if (item.isEvent() && item.start) {
    f.day = item.start;
    // The occurrence is kept for repeating events alone; render passes it on in the list context
    // beside the reference.
    if (item.recurring.value_or(false))
      f.occurrence = item.start;
    f.time = item.allDay ? std::string("all day") : ReplyFormatter::time(*item.start, calendar_);
  } else if (item.completed) {
    // Without a completion time the due day stands in, but no time is set, so a due time is not
    // presented as the time of completion.
    f.day = item.completedAt ? item.completedAt : item.due;
    if (item.completedAt)
      f.time = ReplyFormatter::time(*item.completedAt, calendar_);
  } else {
    f.day = item.due;
    if (item.due && item.dueHasTime)
      f.time = ReplyFormatter::time(*item.due, calendar_);
  }
  if (!item.listName.empty() && !options_.quietListNames.contains(item.listName))
    f.list = item.listName;
  if (item.location && !item.location->empty())
    f.place = item.location;

  std::vector<std::string> tags;
  try {
    // Without a preloaded map the store is asked for this one item. With one, an id missing from
    // the map means the store has no tags for it.
    if (!foundTags_) {
      tags = store_.tags(item.id);
    } else if (const auto kept = foundTags_->find(item.id); kept != foundTags_->end()) {
      tags = kept->second;
    }
  } catch (const std::exception& error) {
    // The record is still useful with the note's hashtags alone.
    CoreLog::record("read tags of a found item", CoreLog::engine(), error);
  }
  for (std::string& tag : item.noteTags())
    tags.push_back(std::move(tag));
  // unique removes adjacent duplicates only, so the sort has to come first. A tag present both in
  // the store and in the note is then listed once.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  f.tags = std::move(tags);

  if (auto detail = item.detail())
    f.about = text::graphemePrefix(*detail, kItemAboutLength);
  f.lastModified = item.lastModified;
  return f;
}

// A link gets no day and no status, so its line shows when it was saved. The stored site name is
// preferred and the address's host fills in for it.
Found EntryLookups::found(const Bookmark& bookmark) {
  Found f;
  f.ref = EngineRef::bookmark(bookmark.id);
  f.kind = Found::Kind::link;
  f.title = bookmark.displayTitle();
  if (bookmark.site)
    f.extra = bookmark.site;
  else if (!bookmark.url.host().empty())
    f.extra = bookmark.url.host();
  std::vector<std::string> about;
  if (auto summary = bookmark.displaySummary())
    about.push_back(text::graphemePrefix(*summary, kLinkSummaryLength));
  // The address goes in whole after the shortened summary, so the model gets it even when there is
  // no summary.
  about.push_back(bookmark.url.absoluteString());
  f.about = text::joined(about, kTailSeparator);
  f.tags = bookmark.tags;
  f.saved = bookmark.createdAt;
  return f;
}

// A note's preview is its summary or, failing that, its plain text. An untitled note borrows the
// first 50 characters of that preview as its title.
Found EntryLookups::found(const InboxNote& note) {
  Found f;
  f.ref = EngineRef::note(note.id);
  f.kind = Found::Kind::note;
  const std::string preview = note.summary ? *note.summary : InboxNote::plainText(note.text);
  f.title = note.title ? *note.title : text::graphemePrefix(preview, kFoundNoteTitleLength);
  std::string oneLine = preview;
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  if (!oneLine.empty())
    f.extra = cutWithEllipsis(oneLine, kNotePreviewLength);
  // Whitespace runs shrink to one space before the cut, so blank lines do not use up the 400
  // characters.
  const std::string body =
      cutWithEllipsis(whitespaceRun().replaceAll(note.text, " "), kNoteBodyLength);
  f.about = note.summary ? "Summary: " + *note.summary + " Text: " + body : body;
  f.saved = note.createdAt;
  return f;
}

EntryLookups::FoundTagsScope::FoundTagsScope(EntryLookups& lookups, std::size_t items)
    : lookups_(lookups) {
  // Up to this many items are looked up one by one.
  constexpr std::size_t kFoundTagsOneByOne = 24;
  // Up to 24 items foundTags_ is left alone and found asks the store per item; from 25 on a single
  // read of all tags replaces those queries.
  if (items <= kFoundTagsOneByOne)
    return;
  try {
    // If the read throws, the assignment does not take place and found carries on with whatever
    // foundTags_ held before.
    lookups_.foundTags_ = lookups_.store_.allItemTags();
  } catch (const std::exception& error) {
    CoreLog::record("read the tags of found items", CoreLog::engine(), error);
  }
}

// Returns the entry's 1-based number. A repeated entry gets the number of the first one and is
// dropped; its other fields are not merged into the kept record.
int EntryLookups::catalog(Found entry) {
  // An entry is the same as one catalogued before when its reference and day
  // are; the index holds the first of each.
  // A day that is not a number equals no other: such an entry is always new.
  const auto key = [](const Found& found) {
    // The reference, then the day's eight bytes (0 and -0 as one).
    const auto day = std::bit_cast<std::array<char, 8>>(daySeconds(found.day) + 0.0);
    std::string text = found.ref.encode();
    text += '\x1f';
    text.append(day.data(), day.size());
    return text;
  };
  // The key compares bytes, and two such days could have equal bytes, so these entries skip the
  // index altogether.
  if (std::isnan(daySeconds(entry.day))) {
    askFound_.push_back(std::move(entry));
    return static_cast<int>(askFound_.size());
  }
  // The index holds at most one key per entry. More keys than entries means askFound_ has shrunk
  // since, so the numbers are stale and the index is built again.
  if (askFoundIndex_.size() > askFound_.size())
    askFoundIndex_.clear();
  if (askFoundIndex_.empty()) {
    for (std::size_t i = 0; i < askFound_.size(); ++i) {
      if (!std::isnan(daySeconds(askFound_[i].day)))
        askFoundIndex_.emplace(key(askFound_[i]), static_cast<int>(i) + 1);
    }
  }
  // One emplace both searches and inserts. The number offered is the place the entry takes if it
  // is new: with 4 entries catalogued, a new one becomes 5.
  const auto [found, added] =
      askFoundIndex_.emplace(key(entry), static_cast<int>(askFound_.size()) + 1);
  if (!added)
    return found->second;
  askFound_.push_back(std::move(entry));
  return static_cast<int>(askFound_.size());
}

// Writes a day in fixed English, such as "Tue Mar 4 (tomorrow)" when now falls on March 3. Days
// other than yesterday, today and tomorrow get no note.
std::string EntryLookups::dayText(Date date, Date now) const {
  std::string out = formatDate(date, "EEE MMM d", calendar_, kLocaleEnUS);
  // Calendar days are counted between finite instants only; otherwise the formatted text is
  // returned as it is.
  if (!std::isfinite(date.secondsSince1970()) || !std::isfinite(now.secondsSince1970()))
    return out;
  switch (calendar_.daysBetween(now, date)) {
    case -1:
      return out + " (yesterday)";
    case 0:
      return out + " (today)";
    case 1:
      return out + " (tomorrow)";
    default:
      return out;
  }
}

// Joins the parts that are present with middle dots and puts the longer description after a dash.
// A number outside the catalog yields just its brackets, such as "[9]", instead of reading past
// the end.
std::string EntryLookups::modelLine(int number, Date now) const {
  if (number < 1 || static_cast<std::size_t>(number) > askFound_.size())
    return "[" + std::to_string(number) + "]";
  const Found& f = askFound_[static_cast<std::size_t>(number) - 1];
  std::vector<std::string> parts;
  parts.push_back("[" + std::to_string(number) + "] " + f.title);
  std::string kind(rawValue(f.kind));
  if (f.status)
    kind += ", " + std::string(statusWord(*f.status));
  parts.push_back(std::move(kind));
  if (f.day) {
    std::string when = std::string(whenPrefix(f.status)) + dayText(*f.day, now);
    if (f.time)
      when += " " + *f.time;
    parts.push_back(std::move(when));
  } else if (f.status == Found::Status::open || f.status == Found::Status::overdue) {
    // Said of unfinished items alone; a done item, an event, a link or a note without a day gets
    // no such part.
    parts.emplace_back("no due date");
  }
  if (f.list)
    parts.push_back((f.kind == Found::Kind::event ? "calendar " : "list ") + *f.list);
  if (f.place)
    parts.push_back("at " + *f.place);
  if (f.saved)
    parts.push_back("saved " + dayText(*f.saved, now));
  if (!f.tags.empty()) {
    std::vector<std::string> tags;
    for (const std::string& tag : f.tags)
      tags.push_back("#" + tag);
    parts.push_back(text::joined(tags, " "));
  }
  std::string line = text::joined(parts, kPartSeparator);
  if (f.about)
    line += std::string(kTailSeparator) + *f.about;
  return line;
}

// Lists the entries in the order of the numbers given, without sorting. With byDay a heading is
// written where the day changes, so the caller should pass numbers already in day order.
std::string EntryLookups::modelView(const std::string& header, const std::vector<int>& numbers,
                                    bool byDay, const std::string& empty) const {
  if (numbers.empty())
    return empty;
  const Date now = clock_.now();
  std::vector<std::string> lines{header};
  const std::size_t headerLength = text::graphemeCount(header);
  // Signed: a header longer than the budget leaves it negative, so nothing fits.
  long long budget =
      static_cast<long long>(kModelViewBudget) - static_cast<long long>(headerLength);
  std::size_t remaining = numbers.size();
  std::optional<std::string> lastLabel;
  for (const int number : numbers) {
    std::string chunk;
    std::optional<std::string> label;
    if (byDay) {
      const Found* f = number >= 1 && static_cast<std::size_t>(number) <= askFound_.size()
                           ? &askFound_[static_cast<std::size_t>(number) - 1]
                           : nullptr;
      label = f && f->day ? dayText(*f->day, now) : std::string("No date");
      // The heading is part of the entry's chunk and is measured with it, so a heading is not left
      // standing without its entry. The first label always differs from the unset lastLabel.
      if (label != lastLabel)
        chunk = *label + ":\n";
    }
    chunk += modelLine(number, now);
    const auto length = static_cast<long long>(text::graphemeCount(chunk));
    // A chunk exactly as long as the budget still fits. After a 20-character header 1680 are left;
    // a chunk of 100 takes 101 with its line break, leaving 1579.
    if (budget < length) {
      // The entry that did not fit is still counted in remaining: with 5 numbers and 3 shown, this
      // says 2 more.
      lines.push_back("\u2026and " + std::to_string(remaining) + " more not shown.");
      break;
    }
    if (byDay)
      lastLabel = label;
    lines.push_back(std::move(chunk));
    budget -= length + 1;
    if (--remaining == 0)
      break;
  }
  return text::joined(lines, "\n");
}

// A completed item without a completion time has no sorting day, although found shows its due day.
std::optional<Date> EntryLookups::sortingDay(const PavItem& item) {
  if (item.completed)
    return item.completedAt;
  return item.isEvent() ? item.start : item.due;
}

// Items without a day count as the distant future, so they come last in ascending order and first
// with newestFirst. Equal days keep the order they came in.
void EntryLookups::sortByDay(std::vector<const PavItem*>& items, bool newestFirst) {
  const auto key = [](const PavItem& item) {
    return sortingDay(item).value_or(Date::distantFuture());
  };
  // The keys are made once and sorted with the items.
  struct DayKey {
    Date day;
    const PavItem* item;
  };
  std::vector<DayKey> keys;
  keys.reserve(items.size());
  for (const PavItem* item : items)
    keys.push_back({key(*item), item});
  std::stable_sort(keys.begin(), keys.end(), [&](const DayKey& a, const DayKey& b) {
    return newestFirst ? b.day < a.day : a.day < b.day;
  });
  for (std::size_t i = 0; i < keys.size(); ++i)
    items[i] = keys[i].item;
}

std::vector<PavItem> EntryLookups::sortedByDay(std::vector<PavItem> items, bool newestFirst) {
  std::vector<const PavItem*> order;
  order.reserve(items.size());
  for (const PavItem& item : items)
    order.push_back(&item);
  // Pointers are sorted first and the items moved afterwards. The vector must not grow or shrink
  // in between, because each pointer is turned back into an index by its distance from the start.
  sortByDay(order, newestFirst);
  // Each item is moved once, into its place.
  std::vector<PavItem> sorted;
  sorted.reserve(items.size());
  for (const PavItem* item : order)
    sorted.push_back(std::move(items[static_cast<std::size_t>(item - items.data())]));
  return sorted;
}

}  // namespace pavisk
