#include "core/ask/entry_name.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/ask/entry_search.hpp"
#include "core/ask/question_words.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// A word before its apostrophe: "i" of "i'm", "sam" of "sam's".
std::string_view beforeApostrophe(std::string_view word) {
  return word.substr(0, word.find('\''));
}

// The words that say who does something and so begin a clause of their
// own: "I" of "the haircut I'm booked for", also as "I'm", "we'll".
bool isNameSubject(std::string_view word) {
  static const std::set<std::string_view> subjects = {"i",  "we",  "you", "they",
                                                      "he", "she", "it"};
  return subjects.contains(beforeApostrophe(word));
}

// The first words of what a question asks about: "the", "my", "that"…
bool isNameArticle(std::string_view word) {
  static const std::set<std::string_view> articles = {
      "the", "a",   "an",    "my",   "our",  "your",  "his",
      "her", "its", "their", "this", "that", "these", "those"};
  return articles.contains(word);
}

// The little words of a sentence: articles and possessives, pronouns,
// prepositions, "and", "or", and the verbs that only help ("is", "will",
// "should"). They name nothing on their own, and one that a title lacks is
// passed over.
bool isNameLittleWord(std::string_view word) {
  static const std::set<std::string_view> little = {
      "me",   "us",   "him",   "them", "with",  "to",    "at",    "in",    "on",  "for",
      "of",   "about", "from", "by",   "into",  "and",   "or",    "is",    "are", "am",
      "was",  "were", "be",    "been", "being", "do",    "does",  "did",   "have", "has",
      "had",  "will", "would", "shall", "can",  "could", "may",   "might", "must", "should"};
  return isNameArticle(word) || isNameSubject(word) || little.contains(word);
}

// The verbs a question asks with: "does" of "when does the plumber come",
// "will" of "when will the class start".
bool isAskingVerb(std::string_view word) {
  static const std::set<std::string_view> asking = {"do",     "does", "did",   "will",
                                                    "would",  "can",  "could", "shall",
                                                    "should", "may",  "might", "must"};
  return asking.contains(word);
}

// The verbs that help another, which are also names: "Will", "May".
bool isHelpingVerbName(std::string_view word) {
  return word != "do" && word != "does" && word != "did" && isAskingVerb(word);
}

// The kinds of entry a question can ask about by name: "the team meeting".
bool isNameKind(std::string_view word) {
  static const std::set<std::string_view> kinds = {"meeting",      "meetings", "appointment",
                                                   "appointments", "event",    "events"};
  return kinds.contains(word);
}

// The words that say when, or which one in time: the parts of the day,
// "next", "first", "last"… and "due". They name nothing on their own ("my
// morning meeting", "my next meeting", "the bill due"), only beside a word
// that names ("Morning run", "First aid course").
bool saysWhen(std::string_view word) {
  static const std::set<std::string_view> when = {
      "morning", "mornings", "afternoon", "afternoons", "evening", "evenings", "night",
      "nights",  "tonight",  "lunchtime", "noon",       "midday",  "midnight", "next",
      "first",   "last",     "earliest",  "latest",     "soonest", "upcoming", "due"};
  return when.contains(word);
}

// The words that place what follows them in time: "after lunch", "before
// the run", "until noon".
bool placesTheTime(std::string_view word) {
  static const std::set<std::string_view> placing = {"after", "before", "during",
                                                     "until", "till",   "since"};
  return placing.contains(word);
}

// Whether a word could name an entry on its own.
bool couldName(std::string_view word) {
  return !isNameLittleWord(word) && !isNameKind(word) && !saysWhen(word);
}

// Whether the word at `i` could name an entry where it stands: one that
// could on its own, or a "will" or "may" right after an article or
// possessive, a noun there ("the will", "the may ball").
template <typename Words>
bool couldNameAt(const Words& words, std::size_t i) {
  return couldName(words[i]) ||
         (i > 0 && isHelpingVerbName(words[i]) && isNameArticle(words[i - 1]));
}

// The verbs that take another after "to": "have" of "do I have to pick up
// Sam".
bool takesAVerbAfterTo(std::string_view word) {
  static const std::set<std::string_view> verbs = {"have", "has",   "need", "needs",
                                                   "want", "wants", "got",  "ought"};
  return verbs.contains(word);
}

// The words that go with a verb as part of it, after it or after its
// object: "up" of "pick up", "off" of "drop the car off". ("to", "in", "on"
// and the like are little words, which name nothing anyway.)
bool isVerbParticle(std::string_view word) {
  static const std::set<std::string_view> particles = {
      "up", "off", "out", "back", "down", "over", "away", "around", "round", "along", "through"};
  return particles.contains(word);
}

// The words that tell how often or when the asker does what the verb says
// ("when do I usually take vitamins", "when did I last see the dentist").
bool qualifiesTheVerb(std::string_view word) {
  static const std::set<std::string_view> adverbs = {"usually",   "normally",  "always",   "ever",
                                                     "typically", "generally", "actually", "still",
                                                     "also",      "even",      "really",   "just"};
  return saysWhen(word) || adverbs.contains(word);
}

// The be-verbs that ask about what someone is doing ("am I picking up Sam").
bool isBeVerb(std::string_view word) {
  return word == "am" || word == "is" || word == "are" || word == "was" || word == "were";
}

// Where the verb the asker asks with stands in a name, and its particle:
// "pick up" of "do I pick up Sam", "drop … off" of "do I drop the car off",
// "see" of "did I last see the dentist", "have to pick up" of "do I have to
// pick up Sam", "picking up" of "am I picking up Sam". Such words only ask:
// they name what the question is about no more than "when" does.
template <typename Words>
std::vector<std::size_t> askersVerb(const Words& words) {
  std::vector<std::size_t> verb;
  const std::size_t count = words.size();
  if (count < 3 || !isNameSubject(words[1]) || beforeApostrophe(words[1]) == "it")
    return verb;
  const bool progressive = isBeVerb(words[0]);
  if (!progressive && !isAskingVerb(words[0]))
    return verb;
  std::size_t at = 2;
  while (at < count && qualifiesTheVerb(words[at]))
    ++at;
  if (at == count || (progressive && !std::string_view(words[at]).ends_with("ing")))
    return verb;
  while (at + 2 < count && takesAVerbAfterTo(words[at]) && words[at + 1] == "to" &&
         couldName(words[at + 2])) {
    verb.push_back(at);
    verb.push_back(at + 1);
    at += 2;
  }
  verb.push_back(at);
  const auto particle =
      std::find_if(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end(),
                   [](std::string_view word) { return isVerbParticle(word); });
  if (particle != words.end())
    verb.push_back(static_cast<std::size_t>(particle - words.begin()));
  return verb;
}

// Whether a title's word names where a word of the name that names is alike:
// it could name, or it is a "Will" or "May".
bool namesInTitle(std::string_view word) {
  return couldName(word) || isHelpingVerbName(word);
}

// A kind of entry where it is one ("my meeting"), not what someone does
// ("we are meeting").
template <typename Words>
bool isKindAt(const Words& words, std::size_t i) {
  return isNameKind(words[i]) && (i == 0 || !isNameSubject(words[i - 1]));
}

// Whether two words are one word of a name: alike, or one of them differing
// from the other only at its end ("dentists"), a possessive "'s" aside.
bool sameNameWord(std::string_view a, std::string_view b) {
  const auto withoutPossessive = [](std::string_view word) {
    return word.ends_with("'s") ? word.substr(0, word.size() - 2) : word;
  };
  return EntrySearch::namesWord(withoutPossessive(a), withoutPossessive(b));
}

// Whether two words that are one word of a name are the same word or a
// form of it ("dentists", "meeting", "Sam's"), not a longer word that only
// begins like it ("market" of "mark", "dentistry").
bool sameWordForm(std::string_view a, std::string_view b) {
  const auto withoutPossessive = [](std::string_view word) {
    return word.ends_with("'s") ? word.substr(0, word.size() - 2) : word;
  };
  a = withoutPossessive(a);
  b = withoutPossessive(b);
  if (a.size() > b.size())
    std::swap(a, b);
  if (!b.starts_with(a))
    return false;
  const std::string_view ending = b.substr(a.size());
  return ending.empty() || ending == "s" || ending == "es" || ending == "d" || ending == "ed" ||
         ending == "ing";
}

// Whether a word as written begins with a capital.
bool startsWithCapital(std::string_view word) {
  if (word.empty())
    return false;
  if (static_cast<unsigned char>(word.front()) < 0x80)
    return std::isupper(static_cast<unsigned char>(word.front())) != 0;
  const std::string first = text::graphemePrefix(word, 1);
  return text::lowercased(first) != first;
}

bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Its buffers are kept from one title to the next, so that most titles,
// plain ASCII, are read without a copy per word.
class EntryName::Reader {
 public:
  // How a word is written; the first word of a title is capitalised by
  // custom, so how it is written tells nothing.
  enum class Written : unsigned char { small, capital, unknown };

  std::vector<std::string_view> words;     // lower-cased
  std::vector<std::string_view> spelled;   // as written
  std::vector<Written> written;

  // Reads `text`: a title (its first word's capital tells nothing) or not.
  void read(std::string_view text, bool title) {
    words.clear();
    spelled.clear();
    written.clear();
    if (text.find("\u2019") == std::string_view::npos)
      straight_.assign(text);
    else
      straight_ = text::replacingAll(text, "\u2019", "'");
    if (isAsciiText(straight_)) {
      lowered_.assign(straight_);
      for (char& c : lowered_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '\'';
      };
      for (std::size_t i = 0; i < straight_.size();) {
        if (!isWordCharacter(straight_[i])) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < straight_.size() && isWordCharacter(straight_[end]))
          ++end;
        keep(std::string_view(lowered_).substr(i, end - i),
             std::string_view(straight_).substr(i, end - i), title);
        i = end;
      }
      return;
    }
    spelledWords_ = CommandParser::wordsOf(straight_);
    loweredWords_.clear();
    for (const std::string& word : spelledWords_)
      loweredWords_.push_back(text::lowercased(word));
    for (std::size_t i = 0; i < spelledWords_.size(); ++i)
      keep(loweredWords_[i], spelledWords_[i], title);
  }

 private:
  // A word without apostrophes at its ends; none left, no word.
  void keep(std::string_view lowered, std::string_view as, bool title) {
    const std::size_t from = lowered.find_first_not_of('\'');
    const std::size_t asFrom = as.find_first_not_of('\'');
    if (from == std::string_view::npos || asFrom == std::string_view::npos)
      return;
    words.push_back(lowered.substr(from, lowered.find_last_not_of('\'') + 1 - from));
    spelled.push_back(as.substr(asFrom, as.find_last_not_of('\'') + 1 - asFrom));
    if (title && words.size() == 1)
      written.push_back(Written::unknown);
    else
      written.push_back(startsWithCapital(spelled.back()) ? Written::capital : Written::small);
  }

  std::string straight_;
  std::string lowered_;
  std::vector<std::string> spelledWords_;
  std::vector<std::string> loweredWords_;
};

int NameMatch::holding() const {
  // Each word held itself counts more than every word held only nearly.
  constexpr int heldWeight = 65;
  return std::popcount(held) * heldWeight + std::popcount(nearly & ~held);
}

bool NameMatch::betterThan(const NameMatch& other) const {
  if (naming != other.naming)
    return naming > other.naming;
  if (asked != other.asked)
    return asked;
  if (written != other.written)
    return written > other.written;
  if (kinds != other.kinds)
    return kinds > other.kinds;
  if (words.size() != other.words.size())
    return words.size() > other.words.size();
  return !words.empty() && !other.words.empty() && words.front() < other.words.front();
}

std::vector<std::string> EntryName::wordsOf(std::string_view text) {
  Reader reader;
  reader.read(text, false);
  return {reader.words.begin(), reader.words.end()};
}

EntryName::EntryName(const Reader& read)
    : words_(read.words.begin(), read.words.end()),
      spelled_(read.spelled.begin(), read.spelled.end()) {
  for (const Reader::Written written : read.written)
    capitals_.push_back(written == Reader::Written::capital);
  const auto article = std::find_if(words_.begin(), words_.end(),
                                    [](const std::string& word) { return isNameArticle(word); });
  if (article != words_.end())
    asked_ = static_cast<std::size_t>(article - words_.begin()) + 1;

  const std::size_t count = words_.size();
  for (std::size_t i = 0; i < count; ++i)
    naming_.push_back(couldNameAt(words_, i));
  // The verb of a question that asks about someone or something else with
  // "do", "will"…: the last word, right after a word that names ("does the
  // plumber come", "will the yoga class start"). After "I", "we"… what
  // follows is what the asker does ("do I call Will").
  if (count >= 3 && isAskingVerb(words_[0]) && !isNameSubject(words_[1]) && naming_[count - 2])
    naming_[count - 1] = false;
  // A "will" or "may" that ends the name helps no verb: it is a name.
  if (count >= 2 && isHelpingVerbName(words_[count - 1]))
    naming_[count - 1] = true;
  // The asker's own verb names only where nothing else does ("do I pick
  // up?"): "pick up" of "do I pick up Sam" is no name of "Pick up the dry
  // cleaning".
  const std::vector<std::size_t> verb = askersVerb(words_);
  std::vector<bool> restNames = naming_;
  for (std::size_t i : verb)
    restNames[i] = false;
  if (std::find(restNames.begin(), restNames.end(), true) != restNames.end())
    for (std::size_t i : verb)
      naming_[i] = false;

  for (std::size_t i = 0; i < count; ++i)
    common_.push_back(i > 0 && isNameArticle(words_[i - 1]) && (i + 1 == count || !naming_[i + 1]));

  // Alike words share a bit; past the 64th distinct word, none is counted.
  bits_.assign(count, 0);
  std::unordered_map<std::string_view, std::uint64_t> bitOf;
  for (std::size_t i = 0; i < count; ++i) {
    if (!naming_[i])
      continue;
    const std::size_t distinct = bitOf.size();
    bits_[i] = bitOf
                   .try_emplace(words_[i],
                                distinct < 64 ? std::uint64_t{1} << distinct : std::uint64_t{0})
                   .first->second;
  }
}

bool EntryName::names(std::size_t position) const {
  return position < naming_.size() && naming_[position];
}

std::optional<EntryName> EntryName::inQuestion(std::string_view question) {
  static const Regex asking(
      R"(^\s*(when|where|what time|which day|what day|what date|how long)(['’](s|re))?\b)",
      Regex::kCaseInsensitive);
  const auto opener = asking.firstMatch(question);
  if (!opener)
    return std::nullopt;
  Reader read;
  read.read(question.substr(opener->group(0).size()), false);
  // Cut where the name ends.
  std::size_t end = 0;
  bool naming = false;
  for (; end < read.words.size(); ++end) {
    const std::string_view word = read.words[end];
    if (placesTheTime(word) || (naming && isNameSubject(word)))
      break;
    naming = naming || couldNameAt(read.words, end);
    if (isKindAt(read.words, end) && end + 1 < read.words.size() &&
        !isNameLittleWord(read.words[end + 1])) {
      ++end;
      break;
    }
  }
  if (!naming)
    return std::nullopt;
  read.words.resize(end);
  read.spelled.resize(end);
  read.written.resize(end);
  return EntryName(read);
}

EntryName EntryName::ofText(std::string_view text) {
  Reader read;
  read.read(text, false);
  return EntryName(read);
}

std::string EntryName::text() const {
  return text::joined(spelled_, " ");
}

std::string EntryName::query(const NameMatch& match) const {
  std::vector<std::string> held;
  std::vector<std::string> searched;
  for (std::size_t i : match.words) {
    if (i >= words_.size())
      continue;
    held.push_back(words_[i]);
    if (!EntrySearch::ignored().contains(words_[i]) && !isNameKind(words_[i]))
      searched.push_back(words_[i]);
  }
  return text::joined(searched.empty() ? held : searched, " ");
}

std::optional<NameMatch> EntryName::matchIn(const SavedTitle& title) const {
  Reader read;
  read.read(title.title, true);
  return matchIn(read, title.event);
}

std::optional<NameMatch> EntryName::matchIn(const Reader& title, bool event) const {
  const std::vector<std::string_view>& held = title.words;
  const auto passable = [](std::string_view word) {
    return isNameLittleWord(word) || isNameKind(word);
  };
  // A kind names nothing, in the question or in the title ("meet" is no
  // name of a meeting).
  const auto namesAt = [&](std::size_t a, std::size_t b) {
    return naming_[a] && namesInTitle(held[b]);
  };
  std::optional<NameMatch> best;
  std::uint64_t holds = 0;
  std::uint64_t nearly = 0;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    for (std::size_t j = 0; j < held.size(); ++j) {
      if (!sameNameWord(words_[i], held[j]))
        continue;
      if (namesAt(i, j))
        (sameWordForm(words_[i], held[j]) ? holds : nearly) |= bits_[i];
      NameMatch run;
      for (std::size_t a = i, b = j;;) {
        if (a < words_.size() && b < held.size() && sameNameWord(words_[a], held[b])) {
          if (namesAt(a, b)) {
            ++run.naming;
            const Reader::Written written = title.written[b];
            if (written != Reader::Written::unknown) {
              const bool capital = written == Reader::Written::capital;
              if (capitals_[a])
                run.written += capital ? 1 : -1;
              else if (capital)
                run.written += common_[a] ? -1 : 1;
            }
          }
          run.words.push_back(a++);
          ++b;
        } else if (a < words_.size() && passable(words_[a])) {
          ++a;
        } else if (b < held.size() && passable(held[b])) {
          ++b;
        } else {
          break;
        }
      }
      if (run.naming == 0)
        continue;
      run.asked = run.words.back() >= asked_;
      if (!best || run.betterThan(*best))
        best = std::move(run);
    }
  }
  if (!best)
    return std::nullopt;
  for (std::size_t k = 0; k < words_.size(); ++k) {
    if (!isKindAt(words_, k))
      continue;
    if (std::any_of(held.begin(), held.end(),
                    [&](std::string_view word) { return sameNameWord(words_[k], word); }))
      ++best->kinds;
    else if (!event)
      return std::nullopt;
  }
  best->held = holds;
  best->nearly = nearly;
  return best;
}

std::optional<EntryName::Answer> EntryName::answeredBy(
    const std::vector<SavedTitle>& titles) const {
  // How many of the titles that answer hold each word, and those that hold
  // the most words, in their order.
  std::array<std::size_t, 64> holders{};
  struct Holding {
    std::size_t title;
    NameMatch match;
  };
  std::vector<Holding> most;
  Reader read;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    read.read(titles[i].title, true);
    std::optional<NameMatch> match = matchIn(read, titles[i].event);
    if (!match)
      continue;
    for (std::uint64_t rest = match->held | match->nearly; rest != 0; rest &= rest - 1)
      ++holders[static_cast<std::size_t>(std::countr_zero(rest))];
    if (!most.empty()) {
      const int holding = match->holding();
      const int mostHeld = most.front().match.holding();
      if (holding < mostHeld)
        continue;
      if (holding > mostHeld)
        most.clear();
    }
    most.push_back(Holding{i, std::move(*match)});
  }
  if (most.empty())
    return std::nullopt;

  // The fewest titles that hold a word a title holds: its rarest word.
  std::vector<std::size_t> rarest;
  rarest.reserve(most.size());
  for (const Holding& holding : most) {
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (std::uint64_t rest = holding.match.held | holding.match.nearly; rest != 0;
         rest &= rest - 1)
      fewest = std::min(fewest, holders[static_cast<std::size_t>(std::countr_zero(rest))]);
    rarest.push_back(fewest);
  }
  const auto before = [&](std::size_t x, std::size_t y) {
    if (rarest[x] != rarest[y])
      return rarest[x] < rarest[y];
    return most[x].match.betterThan(most[y].match);
  };
  std::vector<std::size_t> order(most.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = k;
  std::stable_sort(order.begin(), order.end(), before);

  Answer answer;
  answer.match = most[order.front()].match;
  std::size_t rank = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && before(order[k - 1], order[k]))
      ++rank;
    answer.titles.push_back(most[order[k]].title);
    answer.rank.push_back(rank);
  }
  return answer;
}

}  // namespace pavisk
