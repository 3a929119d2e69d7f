#pragma once

// Who answers a dashboard question, and the JSON forms the dashboard's
// answers carry: an agent as its raw text ("auto", "quenbo", "quenai") and a
// consulted source as {"label": …, "count": …}, the count left out when there
// is none.
//
// The choice itself is Engine::chooseAgent (agent_choice.cpp): fixed rules
// over the message's first line and the engine's recent answers, without the
// language model. The patterns it reads are here so that they can be tested
// on their own.

#include <optional>
#include <string_view>

#include "core/ask/ask_types.hpp"
#include "support/json.hpp"
#include "support/regex.hpp"

namespace pavisk {

// "auto", "quenbo" or "quenai".
std::string_view rawValue(AskAgent agent);
// Absent for any other text.
std::optional<AskAgent> askAgentFromRawValue(std::string_view raw);

void to_json(Json& j, AskAgent agent);
// Throws JsonDecodeError for anything but one of the three raw texts.
void from_json(const Json& j, AskAgent& agent);
void to_json(Json& j, const AskLookup& lookup);
// Requires "label"; a missing or null "count" is none.
void from_json(const Json& j, AskLookup& lookup);

namespace agent_choice {

// Messages that look for something kept: "find …", "did I save …",
// "remind me about …", "in my notes".
const Regex& searchPattern();
// Messages that start like a general task: "how do I …", "explain …",
// "write …", "translate …".
const Regex& generalTaskPattern();
// The user's own things: "my", "mine", "our".
const Regex& ownWords();
// Questions that expect a fact about an entry: "when …", "is …", "any …".
const Regex& entryQuestionOpener();
// The words of entries, days and ranges.
const Regex& entriesVocabulary();

}  // namespace agent_choice

}  // namespace pavisk
