// The entry search's words and scoring (entry_search.hpp). Which texts of an
// item or a link are searched, and the numbers of what matches best, are the
// look-ups' (number_search.cpp).

#include "core/ask/entry_search.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_set>

#include "support/text.hpp"

namespace pavisk {

namespace {

// Runs of characters (grapheme clusters) whose first code point is a letter
// or has a numeric value; everything else separates.
std::vector<std::string> wordsOf(std::string_view lowered) {
  std::vector<std::string> words;
  std::string current;
  if (std::all_of(lowered.begin(), lowered.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // ASCII: letters and digits are the word characters, each its own grapheme.
    for (char c : lowered) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        current += c;
      } else if (!current.empty()) {
        words.push_back(std::move(current));
        current.clear();
      }
    }
    if (!current.empty())
      words.push_back(std::move(current));
    return words;
  }
  for (const std::string& character : text::graphemes(lowered)) {
    const std::vector<UChar32> points = text::codePoints(character);
    const bool inWord =
        !points.empty() && (text::isLetter(points.front()) || text::isNumber(points.front()));
    if (inWord) {
      current += character;
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty())
    words.push_back(std::move(current));
  return words;
}

// The fewest characters of the shorter of two words one of which begins
// with the other: for the search, and for naming an entry.
constexpr std::size_t kShortestStem = 3;
constexpr std::size_t kShortestNamingStem = 4;

// Of the two, the shorter has at least `shortest` characters, the longer
// begins with it and is at most 3 characters longer.
bool nearPrefix(std::string_view term, std::size_t termLength, std::string_view word,
                std::size_t shortest) {
  const std::size_t wordLength = text::graphemeCount(word);
  const bool termShorter = termLength <= wordLength;
  const std::string_view shorter = termShorter ? term : word;
  const std::string_view longer = termShorter ? word : term;
  const std::size_t shortLength = termShorter ? termLength : wordLength;
  const std::size_t longLength = termShorter ? wordLength : termLength;
  return shortLength >= shortest && longLength - shortLength <= 3 && longer.starts_with(shorter);
}

}  // namespace

const std::set<std::string_view>& EntrySearch::ignored() {
  static const std::set<std::string_view> words = {
      "the",    "a",      "an",     "my",       "to",        "for",       "and",       "with",
      "of",     "on",     "at",     "in",       "about",     "any",       "anything",  "is",
      "are",    "what",   "which",  "do",       "did",       "have",      "has",       "i",
      "me",     "should", "meant",  "mean",     "find",      "search",    "show",      "list",
      "item",   "items",  "entry",  "entries",  "reminder",  "reminders", "remainder", "remainders",
      "remind", "event",  "events", "todo",     "todos",     "task",      "tasks",     "note",
      "notes",  "link",   "links",  "bookmark", "bookmarks", "saved"};
  return words;
}

EntrySearch::EntrySearch(std::string_view query) {
  for (std::string& word : wordsIn(query)) {
    if (text::graphemeCount(word) < 2 || ignored().contains(word))
      continue;
    if (std::find(terms.begin(), terms.end(), word) == terms.end())
      terms.push_back(std::move(word));
  }
}

std::vector<std::string> EntrySearch::wordsIn(std::string_view text) {
  return wordsOf(text::lowercased(text));
}

bool EntrySearch::namesWord(std::string_view term, std::string_view word) {
  if (term == word)
    return true;
  // One begins with the other only where their first bytes are alike.
  if (term.empty() || word.empty() || term.front() != word.front())
    return false;
  return nearPrefix(term, text::graphemeCount(term), word, kShortestNamingStem);
}

int EntrySearch::score(const std::vector<std::optional<std::string>>& fields) const {
  if (terms.empty())
    return 0;
  std::vector<std::string> present;
  for (const auto& field : fields)
    if (field)
      present.push_back(text::lowercased(*field));
  const std::string joined = text::joined(present, " ");
  const std::vector<std::string> allWords = wordsOf(joined);
  const std::unordered_set<std::string> words(allWords.begin(), allWords.end());
  int count = 0;
  for (const std::string& term : terms) {
    const std::size_t termLength = text::graphemeCount(term);
    bool held = words.contains(term);
    for (auto it = words.begin(); !held && it != words.end(); ++it)
      held = nearPrefix(term, termLength, *it, kShortestStem);
    if (!held && termLength >= 4)
      held = joined.find(term) != std::string::npos;
    if (held)
      ++count;
  }
  return count;
}

}  // namespace pavisk
