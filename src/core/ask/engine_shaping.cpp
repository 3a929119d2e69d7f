// Shaping an answer before it is rendered: a question back opens the
// clarification window; what was found replaces or narrows the reply for
// schedule, overview, search and list questions; a model reply that names
// its maker or cites nothing verifiable is replaced; and when or where about
// a few cited entries becomes plain sentences.

#include <algorithm>
#include <string>
#include <vector>

#include "core/ask/chat_policy.hpp"
#include "core/engine/engine.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// In seconds, the unit `Date::adding` takes, so a question back stays open for ten minutes.
constexpr double kClarifyWindow = 600;
constexpr std::size_t kOverviewLines = 4;
constexpr std::size_t kNextCited = 2;
constexpr std::size_t kMostSentences = 3;

// 1 … count.
std::vector<int> allNumbers(std::size_t count) {
  std::vector<int> numbers;
  // Catalog numbers start at 1, so a count of 3 gives 1, 2, 3 and a count of 0 gives an empty
  // list.
  for (std::size_t n = 1; n <= count; ++n)
    numbers.push_back(static_cast<int>(n));
  return numbers;
}

// The first `count` lines without the break after the last of them: "a\nb\nc" with a count of 2
// gives "a\nb". A text with fewer lines comes back whole.
std::string firstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (lines.size() < count) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return text::joined(lines, "\n");
}

}  // namespace

std::vector<std::string> Engine::detailLines(const std::vector<Found>& entries,
                                             const std::string& question, Date now) const {
  // Only a question that opens with "where" asks for places; "when", "what time" and the day
  // questions get the time sentence.
  const bool asksWhere = text::lowercased(question).starts_with("where");
  std::vector<std::string> lines;
  for (const Found& entry : entries) {
    if (!asksWhere)
      lines.push_back(whenSentence(entry, now));
    else if (entry.place)
      lines.push_back("“" + entry.title + "” is at " + *entry.place + ".");
    else
      lines.push_back("No place is saved for “" + entry.title + "”.");
  }
  return lines;
}

// The steps run from general to specific and later ones overwrite earlier ones. `deterministic`
// marks a reply the engine vouches for, which exempts it from the maker and citation check; the
// when-or-where step at the end runs either way.
Engine::ShapedAnswer Engine::shapeAnswer(const std::string& question, Date now,
                                         const std::optional<AskRoute>& route,
                                         const std::optional<std::string>& lookedUp,
                                         const AskAnswer& answer, bool fromModel) {
  static const Regex whenWhere(R"(^(when|where|what time|which day|what day)\b)");
  static const Regex whatNext(R"(\b(what'?s next|next up|up next|coming up next)\b)");
  static const Regex meetings(R"(\b(meetings?|events?|appointments?|calendar)\b)");
  // There is no word boundary at the end, so "finished" and "completed" match as well.
  static const Regex doneWords(R"(\b(done|did|finish|complet))");
  static const Regex maker{ChatPolicy::providerIdentity};

  const std::string q = text::lowercased(question);
  // A reply that did not come from the model starts out deterministic.
  ShapedAnswer shaped{answer.reply, answer.items, false, !fromModel};

  // A question back: the next message that is no command answers it.
  if (fromModel && answer.clarifying && cleanAnswer(answer.reply).ends_with("?")) {
    // Returning here also keeps the citation check below from replacing the question, which cites
    // nothing.
    clarifyUntil = now.adding(kClarifyWindow);
    shaped.items.clear();
    shaped.asksBack = true;
    return shaped;
  }

  const std::string target = route ? route->target : std::string();
  // With nothing catalogued, the look-up's own text, such as "Nothing matches", is the answer. The
  // overview is left out because its branch below cuts that text to its first lines.
  if (lookedUp && askFound().empty() && target != "overview") {
    shaped.reply = *lookedUp;
    shaped.items.clear();
    shaped.deterministic = true;
  }

  if (target == "items" || target == "links" || target == "notes") {
    // A list question cites everything found, whatever subset the model cited; the reply's wording
    // stays.
    shaped.items = allNumbers(askFound().size());
  } else if (target == "search") {
    if (std::optional<AskAnswer> verdict = doneVerdict(question)) {
      shaped.reply = verdict->reply;
      shaped.items = verdict->items;
      shaped.deterministic = true;
    }
  } else if (target == "overview") {
    shaped.reply = firstLines(lookedUp.value_or(""), kOverviewLines);
    shaped.items.clear();
    for (std::size_t i = 0; i < askFound().size(); ++i)
      if (askFound()[i].status == Found::Status::overdue)
        shaped.items.push_back(static_cast<int>(i) + 1);
    shaped.deterministic = true;
  } else if (target == "schedule") {
    if (whatNext.search(q)) {
      // An entry's day is its due or start; a date-only entry stands at the
      // start of its day, so it stays upcoming for the whole of that day.
      shaped.items.clear();
      // `toolSchedule` catalogues oldest first, so the first two entries that qualify are the
      // nearest ones.
      for (std::size_t i = 0; i < askFound().size() && shaped.items.size() < kNextCited; ++i) {
        const Found& entry = askFound()[i];
        if (entry.status == Found::Status::done || !entry.day)
          continue;
        // At 15:00 a 14:00 entry has passed, while an all-day entry of the same day still counts,
        // since only the days are compared.
        const bool timed = entry.time.has_value() && entry.time != "all day";
        const bool upcoming = timed ? *entry.day >= now
                                    : calendar_.startOfDay(*entry.day) >= calendar_.startOfDay(now);
        if (upcoming)
          shaped.items.push_back(static_cast<int>(i) + 1);
      }
      shaped.reply = shaped.items.empty() ? "Nothing else on today. 🎉" : "Next up:";
      shaped.deterministic = true;
    } else if (meetings.search(q)) {
      // Only events stay cited. When there are some, the reply keeps its wording and still goes
      // through the check below.
      shaped.items.clear();
      for (std::size_t i = 0; i < askFound().size(); ++i)
        if (askFound()[i].kind == Found::Kind::event)
          shaped.items.push_back(static_cast<int>(i) + 1);
      if (shaped.items.empty()) {
        shaped.reply = "No events.";
        shaped.deterministic = true;
      }
    } else if (isSummary(question)) {
      const bool withDone = doneWords.search(q);
      std::vector<Found> picked;
      std::vector<int> numbers;
      for (std::size_t i = 0; i < askFound().size(); ++i) {
        const Found& entry = askFound()[i];
        // `scheduled` is set on what the schedule look-up listed. Completed entries join the
        // summary only when the question asks about them.
        if (entry.scheduled && (withDone || entry.status != Found::Status::done)) {
          picked.push_back(entry);
          numbers.push_back(static_cast<int>(i) + 1);
        }
      }
      if (!picked.empty()) {
        // The target is "schedule" only when a route was given, so `route` holds a value here.
        shaped.reply = summaryHeadline(picked, route->range.value_or("today"));
        shaped.items = numbers;
        shaped.deterministic = true;
      }
    }
  }

  if (!shaped.deterministic) {
    // One number that exists in the catalog is enough. With 3 entries found, a reply citing only 7
    // fails and is replaced by a list of 1, 2 and 3.
    const bool citedValid = std::any_of(shaped.items.begin(), shaped.items.end(), [&](int n) {
      return n >= 1 && static_cast<std::size_t>(n) <= askFound().size();
    });
    const bool namesMaker = maker.search(text::lowercased(shaped.reply));
    // A source recorded without a count lets a reply stand without a citation.
    const bool uncounted = std::any_of(askLookups().begin(), askLookups().end(),
                                       [](const AskLookup& lookup) { return !lookup.count; });
    if (namesMaker || !(citedValid || uncounted)) {
      if (askFound().empty()) {
        shaped.reply = "I couldn't find that in your saved Quenbo entries.";
        shaped.items.clear();
      } else {
        shaped.reply = "Here's what I found:";
        shaped.items = allNumbers(askFound().size());
      }
      shaped.deterministic = true;
    }
  }

  // When or where about a few cited entries (counted first: a long answer
  // cites thousands).
  const auto inCatalog = [&](int n) {
    return n >= 1 && static_cast<std::size_t>(n) <= askFound().size();
  };
  const auto citedCount =
      static_cast<std::size_t>(std::count_if(shaped.items.begin(), shaped.items.end(), inCatalog));
  // Numbers outside the catalog don't count: citing 2 and 9 with 5 entries found gives one
  // sentence, for entry 2.
  if (citedCount > 0 && citedCount <= kMostSentences && whenWhere.search(q)) {
    std::vector<Found> cited;
    for (int n : shaped.items)
      if (inCatalog(n))
        cited.push_back(askFound()[static_cast<std::size_t>(n) - 1]);
    shaped.reply = text::joined(detailLines(cited, question, now), "\n");
    shaped.deterministic = true;
  }
  return shaped;
}

}  // namespace pavisk
