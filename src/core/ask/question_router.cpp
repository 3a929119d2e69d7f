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
// "summaries" all ask about the schedule; being available is being free.
const Regex& scheduleWords() {
  static const Regex pattern(
      R"(\b(meetings?|events?|calendar|appointments?|schedule|plans?|busy|free|available|agenda|due|happening|summar\w*|recap|rundown|what'?s on|what is on|what'?s next|focus)\b)");
  return pattern;
}
// A question after the day or time of something: "when is …", "what time
// is …".
const Regex& whenOpener() {
  static const Regex pattern(R"(^(when|what time|which day|what day)('s|'re)?\b)");
  return pattern;
}
// A question about being free, busy or available asks for the schedule,
// whatever else it names ("when am I free after lunch?"), unless the word
// is part of a title it names ("free yoga").
const Regex& aboutBeingFree() {
  static const Regex pattern(R"(\b(free|busy|available)\b)");
  return pattern;
}

// Where a name's words about being free, busy or available stand beside a
// word that names: "free" of "free yoga" and "busy" of "the busy bee
// workshop", not "free" of "am I free". Each as the word and its neighbour.
std::vector<std::pair<std::size_t, std::size_t>> freeWordsBesideANamingWord(const EntryName& name) {
  std::vector<std::pair<std::size_t, std::size_t>> beside;
  const std::vector<std::string>& words = name.words();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!aboutBeingFree().search(words[i]))
      continue;
    if (i > 0 && name.names(i - 1))
      beside.emplace_back(i, i - 1);
    if (name.names(i + 1))
      beside.emplace_back(i, i + 1);
  }
  return beside;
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
  // The saved entry a when-question names, and what to search for it: the
  // team meeting of "when is the team meeting?" when one is saved; none in
  // "when will my meeting start?" or "when am I free after lunch?". A tag
  // or a range says where to look already. Asked only when no earlier rule
  // has taken the question. A question about being free or busy names an
  // entry only where the word stands together with another in its title
  // ("when is free yoga?").
  struct Named {
    std::string query;
    std::string name;
  };
  const auto namedEntry = [&]() -> std::optional<Named> {
    if (!names || range || tag || !whenOpener().search(q))
      return std::nullopt;
    const std::optional<EntryName> name = EntryName::inQuestion(text);
    if (!name)
      return std::nullopt;
    const bool asksFree = aboutBeingFree().search(q);
    std::vector<std::pair<std::size_t, std::size_t>> freeWords;
    if (asksFree) {
      freeWords = freeWordsBesideANamingWord(*name);
      if (freeWords.empty())
        return std::nullopt;
    }
    const std::optional<NameMatch> match = names(*name);
    if (!match)
      return std::nullopt;
    if (asksFree) {
      const auto inRun = [&](std::size_t position) {
        return std::find(match->words.begin(), match->words.end(), position) != match->words.end();
      };
      if (std::none_of(freeWords.begin(), freeWords.end(), [&](const auto& beside) {
            return inRun(beside.first) && inRun(beside.second);
          }))
        return std::nullopt;
    }
    return Named{name->query(*match), name->text()};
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
      // "when did I last see the dentist?" asks about the saved entry it
      // names, as any when-question does: "did I" says nothing of whether
      // it is done.
      if (auto named = namedEntry()) {
        fresh->query = std::move(named->query);
        fresh->name = std::move(named->name);
        searchesNamed = true;
      }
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
    fresh->query = std::move(named->query);
    fresh->name = std::move(named->name);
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
         isTarget(previous, ask_target::search) || isTarget(previous, ask_target::overview))) {
      // A new topic is no longer the entry the question before named.
      merged.query = topic;
      merged.name.reset();
    }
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
