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

// The kinds of entry a question can ask about by name: "the team meeting".
bool isNameKind(std::string_view word) {
  static const std::set<std::string_view> kinds = {"meeting",      "meetings", "appointment",
                                                   "appointments", "event",    "events"};
  return kinds.contains(word);
}

// The words that say when, or which one in time: the parts of the day and
// "next", "first", "last"… They name nothing on their own ("my morning
// meeting", "my next meeting"), only beside a word that names ("Morning
// run", "First aid course").
bool saysWhen(std::string_view word) {
  static const std::set<std::string_view> when = {
      "morning", "mornings", "afternoon", "afternoons", "evening", "evenings", "night",
      "nights",  "tonight",  "lunchtime", "noon",       "midday",  "midnight", "next",
      "first",   "last",     "earliest",  "latest",     "soonest", "upcoming"};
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

bool NameMatch::betterThan(const NameMatch& other) const {
  if (naming != other.naming)
    return naming > other.naming;
  if (asked != other.asked)
    return asked;
  if (written != other.written)
    return written > other.written;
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
    naming = naming || couldName(word);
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
          if (couldName(words_[a]) && couldName(held[b])) {
            ++run.naming;
            const Reader::Written written = title.written[b];
            if (written != Reader::Written::unknown) {
              const bool capital = written == Reader::Written::capital;
              if (capital != capitals_[a])
                --run.written;
              else if (capital)
                ++run.written;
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
  Reader read;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    read.read(titles[i].title, true);
    std::optional<NameMatch> match = matchIn(read, titles[i].event);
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
