#pragma once

// The words that open a question, and those that put it in the past. The
// follow-up test that leans on them is AnswerText::isFollowUp
// (answer_text.hpp).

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

// Whether a when-question asks about the past ("when did I last see the
// dentist?", "when was the standup?"): it says "did", "was", "were" or
// "last". Its answer is then the latest past occurrence before the coming one.
bool asksAboutThePast(std::string_view text);

}  // namespace pavisk::CommandParser
