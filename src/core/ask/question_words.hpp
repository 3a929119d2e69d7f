#pragma once

// The words that open a question. The follow-up test that leans on them is
// Engine::isFollowUp (core/engine/engine.hpp).

#include <set>
#include <string>
#include <string_view>

namespace pavisk::CommandParser {

// The words that open a question ("do", "what's", "show", "remind", …), 33 of
// them, lower-case with straight apostrophes.
const std::set<std::string_view>& questionWords();

// The text lower-cased, with every curly apostrophe (U+2019) made straight:
// the form the question tests search.
std::string loweredStraight(std::string_view text);

}  // namespace pavisk::CommandParser
