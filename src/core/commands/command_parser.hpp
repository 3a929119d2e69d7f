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

// The reply to "help": seventeen lines, no line feed at the end.
extern const std::string_view helpText;

}  // namespace pavisk::CommandParser
