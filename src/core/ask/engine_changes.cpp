// Changes asked for in words ("mark the internet bill done", "snooze 2 1h",
// "reopen it"): the entry the user named is found by list number, by a
// pointing word or by the words of its title, and the command of the same
// name runs on it, so that the change behaves and replies exactly like the
// typed command.

#include <algorithm>
#include <charconv>

#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

constexpr int kEventDaysBefore = 1;
constexpr int kEventDaysAfter = 60;
constexpr std::size_t kSeveralListed = 4;

// Words that point at the entry in view rather than name one.
bool isPointingWord(std::string_view word) {
  static const std::vector<std::string_view> words = {"it",           "that",     "this",    "last",
                                                      "the last one", "that one", "this one"};
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The whole number the text spells (an optional sign, then digits only);
// absent for anything else, or for a number too large to be a list row.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return negative ? -value : value;
}

// Earlier dated entries first, dated before undated, undated by title.
bool comesFirst(const PavItem& a, const PavItem& b) {
  const std::optional<Date> da = a.when();
  const std::optional<Date> db = b.when();
  if (da && db)
    return *da < *db;
  if (da || db)
    return da.has_value();
  return a.title < b.title;
}

}  // namespace

EngineReply Engine::change(const CommandParser::Change& change) {
  using Action = CommandParser::Change::Action;
  if (change.action == Action::undo)
    return undo();
  std::optional<std::string> when;
  if (change.when) {
    std::string trimmed = text::trimWhitespaceAndNewlines(*change.when);
    if (!trimmed.empty())
      when = std::move(trimmed);
  }
  const EngineRef ref = resolve(change.item, change.action == Action::reopen);
  switch (change.action) {
    case Action::done:
      return done(std::nullopt, std::nullopt, ref);
    case Action::reopen: {
      const PavItem item = requireItem(ref);
      setCompleted(item.id, false);
      return EngineReply{"\u21A9\uFE0F " + item.title + " is open again.", item.id, false, false};
    }
    case Action::snooze:
      if (!when)
        return textReply("Snooze until when? Like: @quenbo snooze " + change.item + " 1h");
      return snooze(std::nullopt, *when, askReplyTo_, ref);
    case Action::move:
      if (!when)
        return textReply("Move it to when? Like: @quenbo move " + change.item + " to fri 4pm");
      return move(std::nullopt, *when, ref);
    case Action::remove:
      return askDelete(std::nullopt, ref);
    case Action::undo:
      break;
  }
  return undo();
}

EngineRef Engine::resolve(const std::string& named, bool done) {
  static const auto trimmedSet = text::anyOf("#.\"\u201C\u201D'");
  const std::string t = text::trimming(
      named, [](UChar32 c) { return text::isWhitespaceOrNewline(c) || trimmedSet(c); });
  if (t.empty())
    return target(std::nullopt, askReplyTo_);
  if (const auto n = wholeNumber(t))
    return target(*n, std::nullopt);
  if (isPointingWord(text::lowercased(t)))
    return target(std::nullopt, askReplyTo_);
  const std::vector<std::string> words = keywords(t);
  if (words.empty())
    return target(std::nullopt, askReplyTo_);

  // The candidates point into what was read: the recently completed items,
  // or the store's shared lists.
  std::vector<PavItem> completed;
  ItemStore::SharedItems open;
  ItemStore::SharedItems events;
  std::vector<const PavItem*> candidates;
  if (done) {
    for (auto id = recentlyCompleted_.rbegin(); id != recentlyCompleted_.rend(); ++id) {
      std::optional<PavItem> item = items_.item(*id);
      if (item && item->completed)
        completed.push_back(std::move(*item));
    }
    for (const PavItem& item : completed)
      candidates.push_back(&item);
  } else {
    const Date now = clock_.now();
    const Date today = calendar_.startOfDay(now);
    open = items_.sharedOpenReminders();
    for (const PavItem& item : *open)
      candidates.push_back(&item);
    const Date from = calendar_.addingDays(today, -kEventDaysBefore).value_or(today);
    const Date to = calendar_.addingDays(today, kEventDaysAfter).value_or(today);
    events = items_.sharedEvents(from, to);
    for (const PavItem* event : ItemStore::eventsInRange(*events, from, to))
      candidates.push_back(event);
  }

  std::vector<const PavItem*> best;
  int highest = 0;
  for (const PavItem* candidate : candidates) {
    const std::string title = text::lowercased(candidate->title);
    int score = 0;
    for (const std::string& word : words)
      if (title.find(word) != std::string::npos)
        ++score;
    if (score < 1 || score < highest)
      continue;
    if (score > highest) {
      best.clear();
      highest = score;
    }
    best.push_back(candidate);
  }
  if (best.empty())
    throw TargetError(
        (done ? "Nothing recently done matches \u201C" : "Nothing open matches \u201C") + named +
        "\u201D.");
  const bool sameTitle = std::all_of(best.begin(), best.end(), [&](const PavItem* item) {
    return item->title == best.front()->title;
  });
  if (!sameTitle) {
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < best.size() && i < kSeveralListed; ++i)
      titles.push_back(best[i]->title);
    throw TargetError("Several match: " + text::joined(titles, ", ") +
                      ". Which one? Use more of its name.");
  }
  std::stable_sort(best.begin(), best.end(),
                   [](const PavItem* a, const PavItem* b) { return comesFirst(*a, *b); });
  return EngineRef::item(best.front()->id);
}

}  // namespace pavisk
