#include "core/ask/entry_name.hpp"

#include <algorithm>
#include <cctype>
#include <set>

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
  static const std::set<std::string_view> subjects = {"i",   "we", "you", "they",
                                                      "he", "she", "it"};
  return subjects.contains(beforeApostrophe(word));
}

// The first words of what a question asks about: "the", "my", "that"…
bool isNameArticle(std::string_view word) {
  static const std::set<std::string_view> articles = {
      "the", "a",   "an",   "my",    "our",   "your", "his",
      "her", "its", "their", "this", "that", "these", "those"};
  return articles.contains(word);
}

// The little words of a sentence: articles and possessives, pronouns,
// prepositions, "and", "or", and the verbs that only help ("is", "will",
// "should"). They name nothing on their own, and one that a title lacks is
// passed over.
bool isNameLittleWord(std::string_view word) {
  static const std::set<std::string_view> little = {
      "me",    "us",    "him",    "them", "with",  "to",    "at",    "in",   "on",
      "for",   "of",    "about",  "from", "by",    "into",  "and",   "or",   "is",
      "are",   "am",    "was",    "were", "be",    "been",  "being", "do",   "does",
      "did",   "have",  "has",    "had",  "will",  "would", "shall", "can",  "could",
      "may",   "might", "must",   "should"};
  return isNameArticle(word) || isNameSubject(word) || little.contains(word);
}

// The kinds of entry a question can ask about by name: "the team meeting".
bool isNameKind(std::string_view word) {
  static const std::set<std::string_view> kinds = {"meeting",      "meetings", "appointment",
                                                   "appointments", "event",    "events"};
  return kinds.contains(word);
}

// The parts of the day: they say when, never what.
bool isPartOfTheDay(std::string_view word) {
  static const std::set<std::string_view> parts = {
      "morning", "mornings", "afternoon", "afternoons", "evening",  "evenings", "night",
      "nights",  "tonight",  "lunchtime", "noon",       "midday",   "midnight"};
  return parts.contains(word);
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
  return !isNameLittleWord(word) && !isNameKind(word) && !isPartOfTheDay(word);
}

// A kind of entry where it is one ("my meeting"), not what someone does
// ("we are meeting").
bool isKindAt(const std::vector<std::string>& words, std::size_t i) {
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

// The words of titles as names read them, one title after another, in
// buffers kept from one to the next: most titles are plain ASCII, read
// without a copy per word.
class TitleWordReader {
 public:
  const std::vector<std::string_view>& words(std::string_view title) {
    words_.clear();
    if (std::all_of(title.begin(), title.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      lowered_.assign(title);
      for (char& c : lowered_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '\'';
      };
      const std::string_view text = lowered_;
      for (std::size_t i = 0; i < text.size();) {
        if (!isWordCharacter(text[i])) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWordCharacter(text[end]))
          ++end;
        keep(text.substr(i, end - i));
        i = end;
      }
      return words_;
    }
    owned_ = CommandParser::wordsOf(CommandParser::loweredStraight(title));
    for (const std::string& word : owned_)
      keep(word);
    return words_;
  }

 private:
  // A word without apostrophes at its ends; none left, no word.
  void keep(std::string_view word) {
    const std::size_t first = word.find_first_not_of('\'');
    if (first != std::string_view::npos)
      words_.push_back(word.substr(first, word.find_last_not_of('\'') - first + 1));
  }

  std::string lowered_;
  std::vector<std::string> owned_;
  std::vector<std::string_view> words_;
};

}  // namespace

bool NameMatch::betterThan(const NameMatch& other) const {
  if (naming != other.naming)
    return naming > other.naming;
  if (asked != other.asked)
    return asked;
  if (words.size() != other.words.size())
    return words.size() > other.words.size();
  return !words.empty() && !other.words.empty() && words.front() < other.words.front();
}

std::vector<std::string> EntryName::wordsOf(std::string_view text) {
  TitleWordReader reader;
  const std::vector<std::string_view>& words = reader.words(text);
  return {words.begin(), words.end()};
}

EntryName::EntryName(std::vector<std::string> words) : words_(std::move(words)) {
  const auto article = std::find_if(words_.begin(), words_.end(),
                                    [](const std::string& word) { return isNameArticle(word); });
  if (article != words_.end())
    asked_ = static_cast<std::size_t>(article - words_.begin()) + 1;
}

std::optional<EntryName> EntryName::inQuestion(std::string_view question) {
  static const Regex asking(
      R"(^\s*(when|where|what time|which day|what day|what date|how long)('s|'re)?\b)");
  const std::string q = CommandParser::loweredStraight(question);
  const auto opener = asking.firstMatch(q);
  if (!opener)
    return std::nullopt;
  const std::vector<std::string> words = wordsOf(std::string_view(q).substr(opener->group(0).size()));
  std::vector<std::string> name;
  bool naming = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (placesTheTime(word) || (naming && isNameSubject(word)))
      break;
    name.push_back(word);
    naming = naming || couldName(word);
    if (isKindAt(words, i) && i + 1 < words.size() && !isNameLittleWord(words[i + 1]))
      break;
  }
  if (!naming)
    return std::nullopt;
  return EntryName(std::move(name));
}

EntryName EntryName::ofText(std::string_view text) {
  return EntryName(wordsOf(text));
}

std::string EntryName::text() const {
  return text::joined(words_, " ");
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
  TitleWordReader reader;
  return matchIn(reader.words(title.title), title.event);
}

std::optional<NameMatch> EntryName::matchIn(const std::vector<std::string_view>& held,
                                            bool event) const {
  const auto passable = [](std::string_view word) {
    return isNameLittleWord(word) || isNameKind(word);
  };
  std::optional<NameMatch> best;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    for (std::size_t j = 0; j < held.size(); ++j) {
      if (!sameNameWord(words_[i], held[j]))
        continue;
      NameMatch run;
      for (std::size_t a = i, b = j;;) {
        if (a < words_.size() && b < held.size() && sameNameWord(words_[a], held[b])) {
          // A kind names nothing, in the question or in the title ("meet" is
          // no name of a meeting).
          if (couldName(words_[a]) && couldName(held[b]))
            ++run.naming;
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
  if (!event) {
    for (std::size_t k = 0; k < words_.size(); ++k) {
      if (!isKindAt(words_, k))
        continue;
      if (std::none_of(held.begin(), held.end(),
                       [&](std::string_view word) { return sameNameWord(words_[k], word); }))
        return std::nullopt;
    }
  }
  return best;
}

std::optional<EntryName::Answer> EntryName::answeredBy(
    const std::vector<SavedTitle>& titles) const {
  std::optional<Answer> answer;
  TitleWordReader reader;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    std::optional<NameMatch> match = matchIn(reader.words(titles[i].title), titles[i].event);
    if (!match)
      continue;
    if (!answer || match->betterThan(answer->match))
      answer = Answer{std::move(*match), {i}};
    else if (!answer->match.betterThan(*match))
      answer->titles.push_back(i);
  }
  return answer;
}

}  // namespace pavisk
