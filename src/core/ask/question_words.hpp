#pragma once

// The words that open a question. The follow-up test that leans on them is
// Engine::isFollowUp (core/engine/engine.hpp).

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk::CommandParser {

// The words that open a question ("do", "what's", "show", "remind", …), 33 of
// them, lower-case with straight apostrophes.
const std::set<std::string_view>& questionWords();

// The text lower-cased, with every curly apostrophe (U+2019) made straight:
// the form the question tests search.
std::string loweredStraight(std::string_view text);

// The words of a question as its rules read them: the runs of letters,
// digits and apostrophes ("what's", "3pm"), as they stand in `text`.
std::vector<std::string> wordsOf(std::string_view text);

}  // namespace pavisk::CommandParser
