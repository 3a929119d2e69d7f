#pragma once

// How the picture tests judge a text read against the lines written: the
// characters read wrong, words read in another script, and a receipt's
// amounts not read whole.

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vision/line_readings.hpp"
#include "support/text.hpp"

namespace pavisk::testing {

// How many characters (code points) it takes to turn one text into the
// other, one inserted, removed or replaced at a time.
inline std::size_t characterEdits(const std::string& from, const std::string& to) {
  const std::vector<UChar32> a = text::codePoints(text::nfc(from));
  const std::vector<UChar32> b = text::codePoints(text::nfc(to));
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The text with every run of white space but line feeds made one space: a
// receipt's amount set flush right is read as a piece of its own, two
// spaces after its line.
inline std::string withSingleSpaces(const std::string& text) {
  std::string single;
  for (const char c : text) {
    if (c == ' ' && !single.empty() && single.back() == ' ')
      continue;
    single += c;
  }
  return single;
}

// The text's lines.
inline std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);)
    rows.push_back(row);
  return rows;
}

// The scripts of the word's letters.
inline std::set<WritingScript> scriptsOfLetters(const std::string& word) {
  std::set<WritingScript> scripts;
  for (const UChar32 c : text::codePoints(word)) {
    if (text::isLetter(c) && writingScriptOf(c) != WritingScript::none)
      scripts.insert(writingScriptOf(c));
  }
  return scripts;
}

inline bool hasDigit(const std::string& word) {
  const std::vector<UChar32> characters = text::codePoints(word);
  return std::any_of(characters.begin(), characters.end(),
                     [](UChar32 c) { return text::isNumber(c); });
}

// Why the line was read in another script than it is written in, or
// nothing: each word read has its letters in the scripts of the word
// written, and digits only where the word written has digits ("304" for
// "Зоя" is no word of its script either); words split at spaces, the whole
// line when the counts differ.
inline std::string wrongScript(const std::string& written, const std::string& read) {
  std::vector<std::string> writtenWords = text::splitOnWhitespace(written);
  std::vector<std::string> readWords = text::splitOnWhitespace(read);
  if (writtenWords.size() != readWords.size()) {
    writtenWords = {written};
    readWords = {read};
  }
  for (std::size_t i = 0; i < writtenWords.size(); ++i) {
    const std::string why = "\"" + readWords[i] + "\" for \"" + writtenWords[i] + "\"";
    const std::set<WritingScript> scripts = scriptsOfLetters(writtenWords[i]);
    for (const WritingScript script : scriptsOfLetters(readWords[i])) {
      if (!scripts.contains(script))
        return why;
    }
    if (hasDigit(readWords[i]) && !hasDigit(writtenWords[i]))
      return why;
  }
  return {};
}

// Whether the word is an amount of money as receipts print it: a currency
// sign or none, one to three digits, groups of three after thousands
// separators, a decimal point and two digits ("14.40", "$1,249.00",
// "£9.99").
inline bool isPrintedAmount(std::string_view word) {
  for (const std::string_view sign : {"$", "€", "£"}) {
    if (word.starts_with(sign)) {
      word.remove_prefix(sign.size());
      break;
    }
  }
  const auto digits = [](std::string_view part, std::size_t least, std::size_t most) {
    return part.size() >= least && part.size() <= most &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t point = word.rfind('.');
  if (point == std::string_view::npos || !digits(word.substr(point + 1), 2, 2))
    return false;
  std::string_view whole = word.substr(0, point);
  for (std::size_t comma; (comma = whole.rfind(',')) != std::string_view::npos;) {
    if (!digits(whole.substr(comma + 1), 3, 3))
      return false;
    whole = whole.substr(0, comma);
  }
  return digits(whole, 1, 3);
}

// The amounts of the lines written (isPrintedAmount) that the text read
// does not hold whole, as a word of its own, as often as they are written:
// "14.40" read "14. 40", "14.4O" or not at all is lost.
inline std::vector<std::string> amountsNotReadWhole(const std::vector<std::string>& lines,
                                                    const std::string& read) {
  std::multiset<std::string> readWords;
  for (const std::string& word : text::splitOnWhitespace(read))
    readWords.insert(word);
  std::vector<std::string> lost;
  for (const std::string& line : lines) {
    for (const std::string& word : text::splitOnWhitespace(line)) {
      if (!isPrintedAmount(word))
        continue;
      const auto found = readWords.find(word);
      if (found == readWords.end())
        lost.push_back(word);
      else
        readWords.erase(found);
    }
  }
  return lost;
}

}  // namespace pavisk::testing
