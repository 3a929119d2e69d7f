#pragma once

// The chat command grammar: the short commands typed into the self-chat, the
// popover's composer or the dashboard's command box. The first word names the
// command and the number of words picks its form. Pure functions, safe on any
// thread. The question side of the grammar (handles, questions) is in
// core/ask/question_grammar.hpp, in the same namespace.

#include <optional>
#include <string_view>

#include "core/commands/command.hpp"

namespace pavisk::CommandParser {

// The command the text is, or absent when it is no command (the text then
// goes on to the question and capture roads). Any bytes are accepted.
std::optional<Command> parse(std::string_view text);

// The reply to "help", no line feed at the end: headings (a symbol first),
// sentences (ending in "."), and lines of examples separated by " · ", each
// of which does what the help says when texted exactly as shown (the last
// one of a line may be followed by ": " and what it does).
extern const std::string_view helpText;
// The same where no language model is installed: Quenbo understands by rules
// and prefixes, and the assistant's example is left out.
extern const std::string_view helpTextWithoutModel;

}  // namespace pavisk::CommandParser
