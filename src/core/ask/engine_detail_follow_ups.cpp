// Fixed answers without the model: when or where about the entries just
// shown, the time and the date; the when-sentence of one entry; and whether
// any saved entry matches some words.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/ask/question_words.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Beyond three entries a "when" or "where" is not taken as a question about all of them, and the
// fixed answer is not used.
constexpr double kShownLifetime = 1800;
constexpr std::size_t kMostShown = 3;

std::string whereSentence(const Found& entry) {
  if (entry.place)
    return text::curlyQuoted(entry.title) + " is at " + *entry.place + ".";
  return "No place is saved for " + text::curlyQuoted(entry.title) + ".";
}

// The titles and lists of the entries shown, lower-cased, in one text in
// which a follow-up's words are looked for.
std::string shownWords(const std::vector<Found>& shown) {
  std::vector<std::string> known;
  for (const Found& entry : shown)
    known.push_back(text::lowercased(entry.title) + " " +
                    text::lowercased(entry.list.value_or("")));
  return text::joined(known, " ");
}

}  // namespace

// True only if the text asks for a time or place and each of its words is either a known detail
// word or found in the shown titles and lists. One foreign word is enough to refuse, as it may
// name something else. chooseAgent uses the same test to keep such a question with the entries
// agent.
bool Engine::isDetailFollowUp(const std::string& text, Date now) const {
  static const Regex asking(R"(\b(when|what time|which day|what day|what date|where|how long)\b)");
  if (!lastShown_ || !(now.secondsSince(lastShown_->at) < kShownLifetime))
    return false;
  const std::vector<Found>& shown = lastShown_->entries;
  if (shown.empty() || shown.size() > kMostShown)
    return false;
  const std::string l = CommandParser::loweredStraight(text);
  if (!asking.search(l))
    return false;
  const std::string knownText = shownWords(shown);
  for (const std::string& word : CommandParser::wordsOf(l)) {
    // This is a substring search, so part of a title's word is enough: with "Dentist" shown,
    // "dent" passes as well.
    if (!detailWords().contains(word) && knownText.find(word) == std::string::npos)
      return false;
  }
  return true;
}

std::optional<EngineReply> Engine::detailFollowUp(const std::string& text, Date now) {
  static const Regex where(R"(\bwhere\b)");
  // The order matters: namesAnotherEntry reads lastShown_ without checking it, and
  // isDetailFollowUp returns true only when it is set.
  if (!isDetailFollowUp(text, now) || namesAnotherEntry(text, now))
    return std::nullopt;
  // A copy, so the sentences and the found list below rest on the same entries whatever happens to
  // lastShown_ meanwhile.
  const std::vector<Found> shown = lastShown_->entries;
  // What was shown of the calendars is answered for only while they can be
  // read: a reading from before would pass for what is saved now. The
  // reminders are asked about first, as the lists ask.
  const auto shows = [&](auto isKind) { return std::any_of(shown.begin(), shown.end(), isKind); };
  const bool showsEvents =
      shows([](const Found& entry) { return entry.kind == Found::Kind::event; });
  const bool showsReminders = shows([](const Found& entry) {
    return entry.kind == Found::Kind::reminder || entry.kind == Found::Kind::todo ||
           entry.kind == Found::Kind::task;
  });
  // Notes and links alone need no calendar access, so they are answered without this check.
  if (showsEvents || showsReminders) {
    if (const auto refusal = items_.readRefusal(true, showsEvents))
      return EntryLookups::refusalReply(*refusal);
  }
  const bool asksWhere = where.search(text::lowercased(text));
  std::vector<std::string> sentences;
  AskAnswer answer;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // One sentence per entry, in the order shown; the item numbers are 1-based to match the found
    // list set below.
    sentences.push_back(asksWhere ? whereSentence(shown[i]) : whenSentence(shown[i], now));
    answer.items.push_back(static_cast<int>(i) + 1);
  }
  // Has to come before remember, which looks up the titles for answer.items in the found list.
  lookups_.setFound(shown);
  answer.reply = text::joined(sentences, "\n");
  std::string rendered = render(answer, now, false);
  remember(text, answer, now);
  return textReply(std::move(rendered));
}

// Tells whether the question names a saved entry that is not among those shown, in which case the
// fixed answer would be about the wrong one. Needs lastShown_ to be set.
bool Engine::namesAnotherEntry(const std::string& text, Date now) {
  const std::optional<EntryName> name = EntryName::inQuestion(text);
  if (!name)
    return false;
  try {
    const EntryLookups::SearchCandidates candidates =
        lookups_.searchCandidates(calendar_.startOfDay(now));
    const std::optional<EntryLookups::NamedItems> named =
        EntryLookups::namedItems(*name, candidates.items);
    if (!named)
      return false;
    // The past of an entry shown is none of its occurrences shown.
    if (CommandParser::asksAboutThePast(text))
      return true;
    // Titles are compared, not ids, so another item with the same title counts as shown. With
    // "Dentist" shown, a question matching "dentist" and "Dentist bill" returns true because of
    // the second.
    std::set<std::string> shown;
    for (const Found& entry : lastShown_->entries)
      shown.insert(text::lowercased(entry.title));
    return std::any_of(named->items.begin(), named->items.end(), [&](const PavItem* item) {
      return !shown.contains(text::lowercased(item->title));
    });
  } catch (const std::exception& e) {
    CoreLog::record("read the titles of saved entries", CoreLog::engine(), e);
    // If the titles cannot be read, the fixed answer about the shown entries goes ahead.
    return false;
  }
}

// The status is tested before the kind, so an entry that is overdue or done says so whatever it
// is. An absent status equals neither and falls through to "is" for events and "is due" for the
// rest.
std::string Engine::whenSentence(const Found& entry, Date now) const {
  if (!entry.day) {
    if (entry.kind == Found::Kind::link || entry.kind == Found::Kind::note)
      return text::curlyQuoted(entry.title) + " has no date.";
    return text::curlyQuoted(entry.title) + " has no date or time set.";
  }
  std::string day = ReplyFormatter::dayLabel(*entry.day, now, calendar_);
  // These two labels are lowered because they land in mid-sentence, as in "is due tomorrow"; other
  // labels keep their capitals.
  if (day == "Today" || day == "Tomorrow")
    day = text::lowercased(day);
  if (entry.time)
    day += " at " + *entry.time;
  if (entry.status == Found::Status::overdue)
    return text::curlyQuoted(entry.title) + " was due " + day + " and is overdue.";
  if (entry.status == Found::Status::done)
    return text::curlyQuoted(entry.title) + " was done " + day + ".";
  if (entry.kind == Found::Kind::event)
    return text::curlyQuoted(entry.title) + " is " + day + ".";
  return text::curlyQuoted(entry.title) + " is due " + day + ".";
}

// A yes or no check that leaves the found list as it was. chooseAgent calls it while still picking
// the agent, before the question itself is answered.
bool Engine::hasEntries(const std::string& text) {
  const std::vector<Found> saved = askFound();
  const Date now = clock_.now();
  const Date today = calendar_.startOfDay(now);
  // What is searched points into the store's shared lists.
  ItemStore::SharedItems open;
  // Both lists are declared outside the try blocks because searched holds pointers into them until
  // the search is over.
  ItemStore::SharedItems events;
  std::vector<const PavItem*> searched;
  // Reminders and events are read separately, so when one fails the other is still searched.
  try {
    open = items_.sharedOpenReminders();
    for (const PavItem& item : *open)
      searched.push_back(&item);
  } catch (const std::exception& e) {
    CoreLog::record("entries check: reminders", CoreLog::engine(), e);
  }
  try {
    // The window runs from 30 days back to 180 ahead; if the calendar cannot compute a day, plain
    // 24-hour days are used.
    const Date from = calendar_.addingDays(today, -30).value_or(today.adding(-30 * 86400.0));
    const Date to = calendar_.addingDays(today, 180).value_or(today.adding(180 * 86400.0));
    events = items_.sharedEvents(from, to);
    for (const PavItem* event : ItemStore::eventsInRange(*events, from, to))
      searched.push_back(event);
  } catch (const std::exception& e) {
    CoreLog::record("entries check: events", CoreLog::engine(), e);
  }
  bool found = false;
  try {
    found = !searchNumbers(text, searched, now).empty();
  } catch (const std::exception& e) {
    CoreLog::record("entries check: search", CoreLog::engine(), e);
  }
  // Outside the try, so the earlier list also comes back after a failed search.
  lookups_.setFound(saved);
  return found;
}

// Answers only when the whole message is such a question: "What time is it?" matches once its
// question mark is trimmed, "what time is it in Paris" does not and returns nothing.
std::optional<EngineReply> Engine::clockReply(const std::string& text, Date now) const {
  static const Regex timeQuestion(
      R"(^(what('?s| is) the time|what time is it|time now|current time)( (now|right now|currently))?$)");
  static const Regex dateQuestion(
      R"(^(what('?s| is) (the date|today'?s date|today)|what day is (it|today)|today'?s date|what date is (it|today))( (now|today))?$)");
  // Trims the ends only, so the apostrophe inside "what's" stays for the patterns.
  const std::string q = text::trimming(CommandParser::loweredStraight(text), [](UChar32 c) {
    return text::isWhitespaceOrNewline(c) || text::isPunctuation(c);
  });
  const bool asksTime = timeQuestion.matchesEntirely(q);
  const bool asksDate = dateQuestion.matchesEntirely(q);
  if (!asksTime && !asksDate)
    return std::nullopt;
  const std::string date = formatDate(now, "EEEE, MMMM d", calendar_);
  // An answer about the time gives the date as well; a date question gets the date alone.
  if (asksTime)
    return textReply("It's " + ReplyFormatter::time(now, calendar_) + ", " + date + ".");
  return textReply("It's " + date + ".");
}

}  // namespace pavisk
