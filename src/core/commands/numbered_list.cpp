/*
 * Turns entries into the numbered text of a chat reply and into the rows that tie those numbers
 * back to the entries, and holds the order items are listed in. Building walks the entries once,
 * so a text line and its row carry the same number; an item's line gathers its tags, time wording
 * and list name before the formatter lays them out. Building keeps the order it is given, so a
 * caller that wants date order must sort first.
 */
#include "core/commands/numbered_list.hpp"

#include <algorithm>
#include <cmath>

#include "core/engine/engine_ref.hpp"
#include "core/engine/reply_formatter.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kBookmarkEmoji = "\U0001F516";
constexpr std::string_view kEventEmoji = "\U0001F4C5";
constexpr std::string_view kOverdueEmoji = "\u26A0\uFE0F";
constexpr std::string_view kReminderEmoji = "\u23F0";
constexpr std::string_view kTodoEmoji = "\u2610";

std::string numberedLine(std::string_view emoji, std::int64_t n, std::string_view title) {
  std::string out(emoji);
  out += ' ';
  out += std::to_string(n);
  out += ". ";
  out += title;
  return out;
}

// The date an item is listed by; a non-finite date counts as none so that
// the order stays a strict weak ordering.
std::optional<Date> listKey(const PavItem& item) {
  auto key = item.when();
  // A NaN would compare as neither before nor after any date, so it would tie with two dates that
  // differ from each other, which the sort does not allow.
  if (key && !std::isfinite(key->secondsSince1970()))
    return std::nullopt;
  return key;
}

// Space-joined, leaving out absent parts.
std::string joinPresent(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a && b)
    return *a + " " + *b;
  if (a)
    return *a;
  if (b)
    return *b;
  return {};
}

std::string itemLine(std::int64_t n, const PavItem& item, bool showDay,
                     const std::vector<std::string>& indexTags,
                     const NumberedList::Context& context) {
  const Calendar& calendar = context.calendar;
  const Date now = context.now;

  // Index tags and note tags, each once, in code-point (UTF-8 byte) order.
  std::set<std::string> tagSet(indexTags.begin(), indexTags.end());
  for (std::string& tag : item.noteTags())
    tagSet.insert(std::move(tag));
  std::string tagText;
  for (const std::string& tag : tagSet) {
    // Each tag brings its own leading space, so the text can be joined straight to the title: "Buy
    // milk" with tags b and a becomes "Buy milk #a #b".
    tagText += " #";
    tagText += tag;
  }

  std::optional<std::string> listLabel;
  if (!item.listName.empty() && !context.quietListNames.contains(item.listName))
    listLabel = item.listName;

  std::optional<std::string> dayText;
  if (showDay) {
    if (const auto date = item.when())
      dayText = ReplyFormatter::dayLabel(*date, now, calendar);
  }

  std::string_view emoji;
  std::string whenText;
  if (item.isEvent()) {
    emoji = kEventEmoji;
    std::optional<std::string> timeText;
    if (item.allDay)
      timeText = "all day";
    else if (item.start)
      timeText = ReplyFormatter::time(*item.start, calendar);
    whenText = joinPresent(dayText, timeText);
  } else if (item.due && item.isOverdue(now, calendar)) {
    emoji = kOverdueEmoji;
    // This branch leaves dayText unused, since the wording already places the item in time: a
    // count of 0 gives "overdue since" with the clock time, a count of 3 gives "3d overdue".
    const int64_t days = calendar.daysBetween(*item.due, now);
    if (days < 1)
      whenText = "overdue since " + ReplyFormatter::time(*item.due, calendar);
    else
      whenText = std::to_string(days) + "d overdue";
  } else {
    emoji = item.kind == ItemKind::reminder ? kReminderEmoji : kTodoEmoji;
    std::optional<std::string> timeText;
    // A due date without a time of day shows no clock time. If showDay is off as well, whenText
    // stays empty and is left out of the details.
    if (item.due && item.dueHasTime)
      timeText = ReplyFormatter::time(*item.due, calendar);
    whenText = joinPresent(dayText, timeText);
  }

  std::vector<std::string> details;
  if (!whenText.empty())
    details.push_back(std::move(whenText));
  if (listLabel)
    details.push_back(std::move(*listLabel));
  return ReplyFormatter::entry(numberedLine(emoji, n, item.title + tagText), details);
}

}  // namespace

NumberedList::Built NumberedList::build(std::string_view header,
                                        const std::vector<EngineEntry>& entries,
                                        const Context& context, const IndexTags& indexTags) {
  Built built;
  built.text = std::string(header);
  built.text += "\n";
  built.rows.reserve(entries.size());
  std::int64_t n = 0;
  for (const EngineEntry& entry : entries) {
    ++n;
    built.rows.push_back(contextRow(n, entry));
    std::vector<std::string> tags;
    // Calling an empty std::function would throw, so a caller may pass none and the item then
    // shows its note tags only. The bookmark test matches line, which ignores these tags for a
    // bookmark.
    if (entry.item && !entry.bookmark && indexTags)
      tags = indexTags(entry.item->id);
    built.text += "\n";
    built.text += line(n, entry, tags, context);
  }
  return built;
}

std::string NumberedList::line(std::int64_t n, const EngineEntry& entry,
                               const std::vector<std::string>& indexTags, const Context& context) {
  // The bookmark is tested first here and in contextRow; keep both the same, or a number could
  // show one entry and refer to another.
  if (entry.bookmark) {
    const Bookmark& b = *entry.bookmark;
    std::vector<std::string> details;
    if (b.site && !b.site->empty())
      details.push_back(*b.site);
    return ReplyFormatter::entry(numberedLine(kBookmarkEmoji, n, b.displayTitle()), details);
  }
  if (entry.item)
    return itemLine(n, *entry.item, entry.showDay, indexTags, context);
  // An entry with neither part gives an empty line but still uses up its number in build, so the
  // numbers after it stay in step with the rows.
  return {};
}

ListEntry NumberedList::contextRow(std::int64_t n, const EngineEntry& entry) {
  ListEntry row;
  row.n = n;
  if (entry.bookmark) {
    row.itemID = EngineRef::bookmark(entry.bookmark->id).encode();
    row.kind = "bookmark";
  } else if (entry.item) {
    row.itemID = EngineRef::item(entry.item->id).encode();
    row.kind = std::string(rawValue(entry.item->kind));
    row.lastModified = entry.item->lastModified;
    // Only a recurring event stores its start, to tell which occurrence was listed; an unset
    // recurring flag counts as not recurring.
    if (entry.item->isEvent() && entry.item->recurring.value_or(false))
      row.occurrenceStart = entry.item->start;
  }
  return row;
}

bool NumberedList::byWhen(const PavItem& a, const PavItem& b) {
  const auto keyA = listKey(a);
  const auto keyB = listKey(b);
  if (keyA && keyB)
    return *keyA < *keyB;
  // Exactly one date, or none, is left from here on, so a single present key decides the order and
  // titles are reached only when both are missing.
  if (keyA)
    return true;
  if (keyB)
    return false;
  // std::string compares bytes as unsigned, which is code-point order in UTF-8.
  return text::nfc(a.title) < text::nfc(b.title);
}

void NumberedList::sortByWhen(std::vector<const PavItem*>& items) {
  // byWhen's order, with each key made once: the canonical title is costly
  // to make at every comparison of a long list.
  struct SortKey {
    std::optional<Date> when;
    std::string title;  // canonical; only for undated items
    const PavItem* item;
  };
  std::vector<SortKey> keys;
  keys.reserve(items.size());
  for (const PavItem* item : items) {
    const std::optional<Date> when = listKey(*item);
    // A dated item can keep an empty title because the comparison below settles every pair with a
    // date before it looks at titles.
    keys.push_back({when, when ? std::string() : text::nfc(item->title), item});
  }
  // The steps must mirror byWhen; a change to one without the other would make the two orders
  // disagree.
  std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.when && b.when)
      return *a.when < *b.when;
    if (a.when)
      return true;
    if (b.when)
      return false;
    return a.title < b.title;
  });
  // The keys hold their own copies of the pointers, so overwriting the caller's vector in place
  // loses none.
  for (std::size_t i = 0; i < keys.size(); ++i)
    items[i] = keys[i].item;
}

void NumberedList::sortByWhen(std::vector<PavItem>& items) {
  std::vector<const PavItem*> order;
  order.reserve(items.size());
  // These pointers lead into the caller's vector, which must not grow or be reordered until the
  // last element has been moved out below.
  for (const PavItem& item : items)
    order.push_back(&item);
  sortByWhen(order);
  std::vector<PavItem> sorted;
  sorted.reserve(items.size());
  // The sorted pointers are const, so the distance from the start gives the index of the element
  // to move from: for C, A, B the first pointer gives index 1. Each element appears once in the
  // order, so none is moved twice.
  for (const PavItem* item : order)
    sorted.push_back(std::move(items[static_cast<std::size_t>(item - items.data())]));
  items = std::move(sorted);
}

}  // namespace pavisk
