#pragma once

// The words that open a question. The follow-up test that leans on them is
// Engine::isFollowUp (core/engine/engine.hpp).

#include <set>
#include <string_view>

namespace pavisk::CommandParser {

// The words that open a question ("do", "what's", "show", "remind", …), 33 of
// them, lower-case with straight apostrophes.
const std::set<std::string_view>& questionWords();

}  // namespace pavisk::CommandParser
