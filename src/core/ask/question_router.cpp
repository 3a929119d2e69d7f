#include "core/ask/question_router.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/ask/question_words.hpp"
#include "core/engine/engine.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

std::optional<std::string> firstMatch(const Regex& pattern, const std::string& q) {
  if (auto match = pattern.firstMatch(q))
    return match->group(0);
  return std::nullopt;
}

const Regex& kindTodos() {
  static const Regex pattern(R"(\bto-?dos?\b)");
  return pattern;
}
const Regex& kindTasks() {
  static const Regex pattern(R"(\btasks?\b)");
  return pattern;
}
const Regex& kindReminders() {
  static const Regex pattern(R"(\b(reminders?|remainders?|remind)\b)");
  return pattern;
}
const Regex& statusCompleted() {
  static const Regex pattern(
      R"(\b(completed?|done|finished|finish|did i|accomplished|ticked|checked off)\b)");
  return pattern;
}
const Regex& statusNotDone() {
  static const Regex pattern(R"(\bnot (yet )?(done|completed?|finished)\b)");
  return pattern;
}
const Regex& statusOverdue() {
  static const Regex pattern(R"(\b(overdue|late|missed|behind|past due)\b)");
  return pattern;
}
const Regex& statusOpen() {
  static const Regex pattern(
      R"(\b(pending|open|left|remaining|not (yet )?(done|completed?|finished)|ongoing|incomplete|unfinished|outstanding|still)\b)");
  return pattern;
}
const Regex& rangePattern() {
  static const Regex pattern(
      R"(\b(today|tonight|tomorrow|yesterday|(this|next|last|past) week|(this )?weekend|(this|next) month|week|month|(mon|tues|wednes|thurs|fri|satur|sun)day|(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]* \d{1,2})\b)");
  return pattern;
}
const Regex& tagPattern() {
  static const Regex pattern(R"(#[\p{L}\p{N}_-]+)");
  return pattern;
}
const Regex& linksWords() {
  static const Regex pattern(
      R"(\b(links?|bookmarks?|articles?|videos?|urls?|websites?|saved (posts?|reads?))\b)");
  return pattern;
}
const Regex& notesWords() {
  static const Regex pattern(R"(\b(notes?|ideas?|wrote|written|jotted)\b)");
  return pattern;
}
const Regex& overviewWords() {
  static const Regex pattern(
      R"(\b(how am i|how'?s it going|overall|progress|stats|status|how many|how much)\b)");
  return pattern;
}
// "summar" takes any word characters after it, so "summarize", "summary" and
// "summaries" all ask about the schedule.
const Regex& scheduleWords() {
  static const Regex pattern(
      R"(\b(meetings?|events?|calendar|appointments?|schedule|plans?|busy|free|agenda|due|happening|summar\w*|recap|rundown|what'?s on|what is on|what'?s next|focus)\b)");
  return pattern;
}
// A question after the day or time of something: "when is …", "what time
// is …".
const Regex& whenOpener() {
  static const Regex pattern(R"(^(when|what time|which day|what day)('s|'re)?\b)");
  return pattern;
}
// The words a when-question asks about an entry's time with, which name no
// entry: "start" in "what time does my meeting start?", "first" in "when is
// my first meeting?".
const std::set<std::string_view>& whenQuestionTimeWords() {
  static const std::set<std::string_view> words = {
      "start",  "starts",   "starting",  "begin",  "begins",  "beginning", "end",
      "ends",   "ending",   "finishes",  "over",   "first",   "earliest",  "soonest",
      "time",   "day",      "date",      "happen", "happens", "held",      "scheduled",
      "coming", "upcoming", "following", "one",    "ones"};
  return words;
}
// The words a question is worded with: they ask, and name nothing on their
// own even where a saved title holds them ("Call Will", "Our anniversary
// dinner", "Sam's going away party").
const std::set<std::string_view>& whenQuestionWordingWords() {
  static const std::set<std::string_view> words = {
      "will",  "would",    "shall",   "might",   "must",     "won't",  "wouldn't", "gonna",
      "going", "supposed", "exactly", "usually", "actually", "really", "ever",     "even",
      "just",  "we",       "we're",   "our",     "ours",     "us",     "they",     "they're",
      "them",  "their",    "he",      "she",     "his",      "her",    "him",      "its",
      "i'm",   "i'll",     "i've",    "i'd",     "you're",   "you'll", "been",     "being",
      "go",    "goes",     "we'll",   "they'll"};
  return words;
}
// The kinds of entry a when-question can ask about by name: "my weekly
// meeting" asks about a meeting, which "Weekly review" is not.
bool isKindOfEntryWord(std::string_view word) {
  static const std::set<std::string_view> words = {"meeting",      "meetings", "appointment",
                                                   "appointments", "event",    "events"};
  return words.contains(word);
}
// The words before which "meeting" is what someone does: "when are we
// meeting the plumber?".
bool isMeetingsSubject(std::string_view word) {
  static const std::set<std::string_view> words = {"i", "we", "you", "they", "he", "she"};
  return words.contains(word);
}
const Regex& itemsWords() {
  static const Regex pattern(R"(\b(stuff|things|everything|all my|list my|what do i have)\b)");
  return pattern;
}

AskRoute targetOnly(std::string_view target) {
  AskRoute route;
  route.target = std::string(target);
  return route;
}

bool isTarget(const AskRoute& route, std::string_view target) {
  return route.target == target;
}

}  // namespace

const std::set<std::string_view>& topicStopWords() {
  static const std::set<std::string_view> words = {
      "what",        "whats",     "what's",     "which",    "who",       "when",      "where",
      "how",         "do",        "does",       "did",      "is",        "are",       "am",
      "was",         "were",      "have",       "has",      "had",       "i",         "me",
      "my",          "mine",      "you",        "your",     "any",       "anything",  "something",
      "some",        "about",     "the",        "a",        "an",        "of",        "for",
      "to",          "in",        "on",         "at",       "with",      "and",       "or",
      "show",        "list",      "tell",       "give",     "find",      "get",       "all",
      "saved",       "save",      "there",      "related",  "regarding", "re",        "please",
      "can",         "could",     "there's",    "theres",   "it",        "that",      "links",
      "link",        "bookmarks", "bookmark",   "notes",    "note",      "articles",  "article",
      "videos",      "video",     "ideas",      "idea",     "stuff",     "things",    "everything",
      "else",        "again",     "more",       "quenbo",   "know",      "remember",  "kept",
      "got",         "written",   "wrote",      "says",     "say",       "said",      "info",
      "information", "details",   "latest",     "recent",   "new",       "today",     "tomorrow",
      "week",        "done",      "completed",  "complete", "finished",  "finish",    "open",
      "pending",     "overdue",   "late",       "left",     "remaining", "not",       "yet",
      "still",       "ongoing",   "incomplete", "todos",    "todo",      "tasks",     "task",
      "reminders",   "reminder",  "events",     "event",    "meetings",  "meeting",   "this",
      "next",        "last",      "be",         "should",   "need",      "up",        "already",
      "many",        "much",      "count",      "number",   "total",     "currently", "right",
      "now",         "so",        "far",        "yes",      "no",        "meant",     "mean",
      "remind",      "remainder", "remainders"};
  return words;
}

const std::set<std::string_view>& completedRouteRanges() {
  static const std::set<std::string_view> ranges = {"today", "tonight",   "yesterday",
                                                    "week",  "last week", "past week"};
  return ranges;
}

std::optional<std::string> askTopic(std::string_view lowered) {
  const std::vector<std::string> words = CommandParser::wordsOf(lowered);
  std::vector<std::string> kept;
  for (const std::string& word : words)
    if (text::graphemeCount(word) >= 2 && !topicStopWords().contains(word))
      kept.push_back(word);
  if (kept.empty())
    return std::nullopt;
  return text::joined(kept, " ");
}

std::optional<AskRoute> askRoute(std::string_view text, const std::optional<AskRoute>& after,
                                 const NamesSavedEntry& names) {
  const std::string q = CommandParser::loweredStraight(text);

  std::optional<std::string> kind;
  if (kindTodos().search(q))
    kind = "todos";
  else if (kindTasks().search(q))
    kind = "tasks";
  else if (kindReminders().search(q))
    kind = "reminders";

  std::optional<std::string> status;
  if (statusCompleted().search(q) && !statusNotDone().search(q))
    status = "completed";
  else if (statusOverdue().search(q))
    status = "overdue";
  else if (statusOpen().search(q))
    status = "open";

  std::optional<std::string> range;
  if (auto found = firstMatch(rangePattern(), q)) {
    static const Regex thisWord("this ");
    range = thisWord.replaceAll(*found, "");
  }

  std::optional<std::string> tag;
  if (auto found = firstMatch(tagPattern(), q))
    tag = found->substr(1);

  const bool links = linksWords().search(q);
  const bool notes = notesWords().search(q);
  const bool overview = overviewWords().search(q);
  const bool schedule = scheduleWords().search(q);
  const bool itemWords = itemsWords().search(q);
  const std::optional<std::string> topic = askTopic(q);
  // What a when-question names beyond the schedule's own words and the
  // words that ask about a time, as far as a saved entry answers to it:
  // "team" in "when is the team meeting?" when a team meeting is saved; none
  // in "when am I free?", "when will my meeting start?" or "when is my
  // weekly meeting?" with only a weekly review saved. A tag or a range says
  // where to look already. Asked only when no earlier rule has taken the
  // question.
  const auto namedEntry = [&]() -> std::optional<std::string> {
    if (!names || range || tag)
      return std::nullopt;
    const auto opener = whenOpener().firstMatch(q);
    if (!opener)
      return std::nullopt;
    const std::vector<std::string> words =
        CommandParser::wordsOf(std::string_view(q).substr(opener->group(0).size()));
    EntryName name;
    std::vector<std::size_t> named;    // where name.words stand
    std::vector<std::size_t> wording;  // the words it is worded with
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (text::graphemeCount(word) < 2)
        continue;
      if (isKindOfEntryWord(word)) {
        if (word != "meeting" || i == 0 || !isMeetingsSubject(words[i - 1]))
          name.kinds.push_back(word);
      } else if (topicStopWords().contains(word) || scheduleWords().search(word) ||
                 whenQuestionTimeWords().contains(word)) {
        continue;
      } else if (whenQuestionWordingWords().contains(word)) {
        wording.push_back(i);
      } else {
        named.push_back(i);
      }
    }
    const auto wordsAt = [&](const std::vector<std::size_t>& at) {
      std::vector<std::string> found;
      for (std::size_t i : at)
        found.push_back(words[i]);
      return found;
    };
    // Asking about a kind of entry, the question names one as a whole;
    // otherwise by each word a saved title holds.
    if (!name.kinds.empty()) {
      name.words = wordsAt(named);
      if (named.empty() || !names(name))
        return std::nullopt;
    } else {
      std::erase_if(named, [&](std::size_t i) { return !names(EntryName{{words[i]}, {}}); });
    }
    if (named.empty())
      return std::nullopt;
    name.words = wordsAt(named);
    // A word it is worded with that the named entry holds too is a name:
    // "Will" in "when do I call Will?", the last of a word asked twice
    // ("when will I call Will?").
    std::vector<std::size_t> kept = named;
    for (auto i = wording.rbegin(); i != wording.rend(); ++i) {
      const std::string& word = words[*i];
      if (std::any_of(kept.begin(), kept.end(), [&](std::size_t k) { return words[k] == word; }))
        continue;
      EntryName with = name;
      with.words.push_back(word);
      if (names(with))
        kept.push_back(*i);
    }
    std::sort(kept.begin(), kept.end());
    return text::joined(wordsAt(kept), " ");
  };

  std::optional<AskRoute> fresh;
  bool searchesNamed = false;
  if (links) {
    fresh = targetOnly(ask_target::links);
    fresh->query = topic;
    fresh->tag = tag;
  } else if (notes) {
    fresh = targetOnly(ask_target::notes);
    fresh->query = topic;
  } else if (kind || status) {
    if (topic && !tag) {
      fresh = targetOnly(ask_target::search);
      fresh->query = topic;
    } else {
      fresh = targetOnly(ask_target::items);
      fresh->kind = kind.value_or("all");
      fresh->status = status.value_or("open");
      fresh->range = range;
      fresh->tag = tag;
    }
  } else if (overview && !schedule && !range) {
    fresh = targetOnly(ask_target::overview);
  } else if (auto named = namedEntry()) {
    // A when-question that names a saved entry looks for it wherever it is,
    // not in today's schedule: the search finds it on the coming days.
    fresh = targetOnly(ask_target::search);
    fresh->query = std::move(named);
    searchesNamed = true;
  } else if (schedule) {
    fresh = targetOnly(ask_target::schedule);
    fresh->range = range.value_or("today");
  } else if (tag) {
    fresh = targetOnly(ask_target::items);
    fresh->kind = "all";
    fresh->status = "open";
    fresh->range = range;
    fresh->tag = tag;
  } else if (range) {
    fresh = targetOnly(ask_target::schedule);
    fresh->range = range;
  }

  // A follow-up takes over the route before unless it names what it asks
  // about: by the look-up's own words, or as a when-question naming a saved
  // entry ("when is that haircut?" after "where is the birthday party?").
  if (after && Engine::isFollowUp(text) &&
      (!fresh || !(links || notes || overview || schedule || searchesNamed))) {
    const AskRoute& previous = *after;
    const bool previousItems = isTarget(previous, ask_target::items);
    if (kind || status) {
      AskRoute merged = targetOnly(ask_target::items);
      merged.kind = kind ? kind : (previousItems ? previous.kind : std::nullopt);
      if (!merged.kind)
        merged.kind = "all";
      merged.status = status ? status : (previousItems ? previous.status : std::nullopt);
      if (!merged.status)
        merged.status = "open";
      merged.range = range ? range : (previousItems ? previous.range : std::nullopt);
      merged.tag = previousItems ? previous.tag : std::nullopt;
      return merged;
    }
    if (range) {
      if (previousItems && previous.status == "completed" &&
          completedRouteRanges().contains(*range)) {
        AskRoute merged = previous;
        merged.range = range;
        return merged;
      }
      AskRoute merged = targetOnly(ask_target::schedule);
      merged.range = range;
      return merged;
    }
    AskRoute merged = previous;
    if (!fresh && topic &&
        (isTarget(previous, ask_target::links) || isTarget(previous, ask_target::notes) ||
         isTarget(previous, ask_target::search) || isTarget(previous, ask_target::overview)))
      merged.query = topic;
    return merged;
  }

  if (fresh)
    return fresh;
  if (itemWords) {
    AskRoute items = targetOnly(ask_target::items);
    items.kind = "all";
    items.status = "open";
    return items;
  }
  if (topic) {
    AskRoute search = targetOnly(ask_target::search);
    search.query = topic;
    return search;
  }
  return std::nullopt;
}

bool CommandParser::isAboutEntries(std::string_view text) {
  static const Regex opener(
      R"(^(do|did|have|has|am|is|are|was|were|what|when|where|who|which|any|anything|how many|list|show|tell|find|check|can you|could you)\b)");
  static const Regex advice(
      R"(\b(should|good|best|better|ideas?|tips?|advice|write|draft|how to|why|explain|need a|need an)\b)");
  static const Regex mine(R"(\b(my|mine|about me|who am i|where do i live)\b)");
  static const Regex firstPerson(R"(\b(i|me|i'm|i've|i'd)\b)");
  const std::string q = CommandParser::loweredStraight(text);
  if (!opener.search(q) || advice.search(q))
    return false;
  if (mine.search(q))
    return true;
  if (firstPerson.search(q)) {
    const auto route = askRoute(text, std::nullopt);
    return route && (isTarget(*route, ask_target::schedule) ||
                     isTarget(*route, ask_target::items) || isTarget(*route, ask_target::overview));
  }
  return false;
}

}  // namespace pavisk
