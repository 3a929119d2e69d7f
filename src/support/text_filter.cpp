/*
 * Filters texts by a typed query, comparing words and text in the same folded form.
 */
#include "support/text_filter.hpp"

#include "support/text.hpp"

namespace pavisk::TextFilter {

std::vector<std::string> words(std::string_view query) {
  return text::splitOnWhitespace(query);
}

bool matches(std::string_view query, std::string_view textValue) {
  const std::string folded = text::foldedForSearch(textValue);
  for (const auto& word : words(query)) {
    // A word of combining marks alone folds to nothing, which is found in any text.
    if (folded.find(text::foldedForSearch(word)) == std::string::npos)
      return false;
  }
  return true;
}

int rank(std::string_view query, std::string_view title) {
  return matches(query, title) ? 2 : 1;
}

}  // namespace pavisk::TextFilter
