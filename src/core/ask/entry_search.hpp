#pragma once

// The word matcher of the question look-ups: the search terms of a query and
// how many of them an entry's texts hold. Pure values, safe on any thread.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

class EntrySearch {
 public:
  // The query's terms: its runs of letters and numbers, lower-cased, at
  // least two characters, not stop words, each once in order of appearance.
  explicit EntrySearch(std::string_view query);

  // The query's search terms; none matches nothing.
  std::vector<std::string> terms;

  // The 54 stop words that are never terms.
  static const std::set<std::string_view>& ignored();

  // How many terms the fields hold (absent fields skipped): as a word, as a
  // near prefix of a word (at most 3 characters apart, the shorter at least
  // 3), or, for terms of 4 or more characters, anywhere in the text.
  int score(const std::vector<std::optional<std::string>>& fields) const;

  // The words of a text as the terms are read: its runs of letters and
  // numbers, lower-cased.
  static std::vector<std::string> wordsIn(std::string_view text);

  // Whether a word of a name and a word of a title are one word: alike, or
  // differing only at the end, the shorter of at least 4 characters and at
  // most 3 shorter ("dentists", "dentist"). Stricter than score(): nothing
  // inside a word, and no short stem ("the" is not "they", "tea" not "team").
  static bool namesWord(std::string_view term, std::string_view word);

  // The entries that share the top score (at least 1), in input order; none
  // when there are no terms.
  template <typename Entry, typename Fields>
  std::vector<Entry> best(const std::vector<Entry>& entries, Fields&& fields) const {
    std::vector<Entry> kept;
    if (terms.empty())
      return kept;
    std::vector<int> scores;
    scores.reserve(entries.size());
    int top = 0;
    for (const Entry& entry : entries) {
      scores.push_back(score(fields(entry)));
      top = std::max(top, scores.back());
    }
    if (top == 0)
      return kept;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (scores[i] == top)
        kept.push_back(entries[i]);
    return kept;
  }
};

}  // namespace pavisk
